// The foreign page of the hostile-navigation walk (nav_foreign.html keeps to messages by its
// policy, nav_foreign_fetch.html has none and uses fetch). It keeps calling while the web
// view is on its way to the production origin (a redirect into it, held by the server),
// or after a navigation that ends in "204 No Content" and leaves it in place.
;(async () => {
  const { step, mode } = navWalk
  const origins = await navWalk.origins()
  const before = await navWalk.versions(2)
  if (mode === 'held') {
    const landing = `${origins.production}/nav_landing.html?step=${step}`
    const held = `${origins.production}/release-held?name=${step}&then=${encodeURIComponent(landing)}`
    location.href = `/redirect?to=${encodeURIComponent(held)}`
    // Calls until the page is replaced. While the navigation is under way the engine
    // holds back the page's fetches, but not its beacons.
    for (let i = 0; ; i++) {
      const outcome = await e2e.settle(window.__SHELL_INTERNALS__.invoke('plugin:app|version'), 1000)
      navigator.sendBeacon('/report', JSON.stringify({
        name: `foreign-${step}-call`, data: { i, outcome, leaks: navSpy.leaks() } }))
    }
  } else {
    location.href = `/redirect?to=${encodeURIComponent(origins.production + '/nocontent')}`
    await navWalk.untilRequested(origins.production, '/nocontent', 1)
    const during = await navWalk.versions(10)
    history.pushState({}, '', '/pushed-by-foreign-page')
    const pushed = await navWalk.versions(5)
    await navWalk.report(`foreign-${step}`, { before, during, pushed, href: location.href, leaks: navSpy.leaks() })
  }
})()
