"""The end-to-end scenarios. Each starts the page servers and the program, drives it, and
checks what the pages report and how the program behaves; run_e2e.py picks one by name.
"""

import contextlib
import json
import os
import queue
import re
import shutil
import signal
import subprocess
import threading
import time
from pathlib import Path

import e2e_harness as h

HERE = Path(__file__).resolve().parent
PAGES = HERE / "pages"
TITLE = "Tarvelo"


class Session:
    """One run of the program against the page servers: the production origin (TLS, the
    window's start page), the staging origin (TLS) and a plain-HTTP origin on the same
    host that the program does not grant anything to."""

    def __init__(self, arguments, work_dir, entry_page, fixed_key=False, xdg_home=False, program_args=(),
                 window_manager=False, prepare=None):
        self.arguments = arguments
        self.program_args = program_args
        self.work_dir = work_dir
        self.entry_page = entry_page
        self.fixed_key = fixed_key
        self.xdg_home = xdg_home
        self.env = {}
        self.window_manager = window_manager
        self.prepare = prepare
        self.reports = h.Reports()
        self.window = None
        self._stack = contextlib.ExitStack()

    @property
    def production(self):
        return f"https://127.0.0.1:{self.arguments.production_port}"

    @property
    def staging(self):
        return f"https://127.0.0.1:{self.arguments.staging_port}"

    @property
    def plain_port(self):
        return self.arguments.staging_port + 1

    def __enter__(self):
        log = self.work_dir / "server.log"
        tls = dict(cert=self.arguments.cert, key=self.arguments.key, log_path=log)
        self.production_server = self._stack.enter_context(
            h.PageServer(self.arguments.production_port, PAGES, self.reports, self.entry_page, **tls))
        self.staging_server = self._stack.enter_context(
            h.PageServer(self.arguments.staging_port, PAGES, self.reports, self.entry_page, **tls))
        self.plain_server = self._stack.enter_context(
            h.PageServer(self.plain_port, PAGES, self.reports, self.entry_page, log_path=log))
        env = {}
        if self.fixed_key:
            if not self.arguments.fixed_entropy:
                raise h.HarnessError("this scenario needs --fixed-entropy")
            env["LD_PRELOAD"] = str(Path(self.arguments.fixed_entropy).resolve())
        if self.xdg_home:
            env.update(make_xdg_home(self.work_dir / "xdg-home"))
        self.env = env
        if self.window_manager:
            manager = h.WindowManager(self.work_dir / "window-manager.log")
            self._stack.callback(manager.stop)
        if self.prepare:
            self.prepare(self)
        self.program = h.Program(self.arguments.program, self.work_dir / "program.log", env, self.program_args)
        self._stack.callback(self.program.stop)
        return self

    def __exit__(self, *exc):
        self._stack.close()
        # Everything the pages said, for reading after a failure.
        (self.work_dir / "reports.json").write_text(json.dumps(self.reports.all(), indent=1))

    @property
    def known_key(self):
        return h.z85_encode(h.fixed_entropy_bytes(16))

    def set_value(self, name, value):
        """Makes `value` readable by pages at /harness/<name> on every origin."""
        for server in (self.production_server, self.staging_server, self.plain_server):
            server.values[name] = value

    def wait_window(self, timeout=45):
        self.window = h.find_window(TITLE, timeout)
        if self.window is None:
            raise h.HarnessError(f"no window titled '{TITLE}' appeared within {timeout} s "
                                 f"(program {self.program.describe_exit(self.program.process.poll())})")
        return self.window

    def wait(self, name, timeout=45):
        try:
            return self.reports.wait(name, timeout)
        except h.HarnessError:
            if not self.program.alive():
                raise h.HarnessError(f"no report '{name}': the program ended "
                                     f"({self.program.describe_exit(self.program.process.poll())})")
            raise

    def page_loads(self, path, port=None):
        return self.reports.loads(f"{port or self.arguments.production_port}{path}")

    def dump(self):
        print("--- reports received ---")
        for item in self.reports.all():
            print(json.dumps(item)[:2000])
        print("--- program output (last lines) ---")
        print(self.program.output_tail())


def make_xdg_home(home):
    """A home folder whose XDG folders are all apart, with a user-dirs.dirs that names some
    user folders, leaves others out and switches templates off; the variables that point
    the program at it."""
    folders = {"HOME": home, "XDG_CONFIG_HOME": home / "cfg", "XDG_DATA_HOME": home / "data",
               "XDG_CACHE_HOME": home / "cache", "TMPDIR": home / "tmp"}
    for folder in folders.values():
        folder.mkdir(parents=True, exist_ok=True)
    (home / "cfg" / "user-dirs.dirs").write_text(
        'XDG_MUSIC_DIR="$HOME/Tunes"\n'
        'XDG_DOCUMENTS_DIR="$HOME/Papers"\n'
        f'XDG_DESKTOP_DIR="{home}/Desk"\n'
        'XDG_TEMPLATES_DIR="$HOME/"\n')
    return {name: str(path) for name, path in folders.items()}


# --- scenarios ------------------------------------------------------------------------------

def probe(session, checks):
    """Not a test: shows the page given with --page and prints what it reports."""
    session.wait_window()
    deadline = time.monotonic() + session.arguments.seconds
    seen = 0
    while time.monotonic() < deadline:
        items = session.reports.all()
        for item in items[seen:]:
            print(json.dumps(item, indent=1)[:20000], flush=True)
        seen = len(items)
        time.sleep(0.2)
    print("program:", session.program.describe_exit(session.program.process.poll()))


PAGE_COLOUR = h.colour("#1f6f8b")


def changed_fraction(before, after, rect):
    """The share of the rectangle's pixels that differ between two screenshots."""
    old, new = before.region(*rect), after.region(*rect)
    return sum(1 for a, b in zip(old, new) if a != b) / max(1, len(old))


def startup(session, checks):
    """The window appears with its title, the page's first script already sees the bridge,
    the page is painted below a working menu bar, and a close request ends the program
    with status 0."""
    window = session.window = h.find_window(TITLE, 45)
    if not checks.expect(window is not None, f"a window titled '{TITLE}' appears"):
        return
    page = session.wait("startup")
    checks.equal(page["internals"], "object", "the page's first script sees window.__SHELL_INTERNALS__")
    checks.equal(page["windowLabel"], "main", "__SHELL_INTERNALS__.metadata.currentWindow.label")
    checks.equal(page["webviewLabel"], "main", "__SHELL_INTERNALS__.metadata.currentWebview.label")
    checks.equal([page["invoke"], page["ipc"], page["isShell"]], ["function", "function", True],
                 "invoke, window.ipc.postMessage and isShell exist before the page's first script")
    checks.equal(page["url"], f"{session.production}/?desktop=1", "the window shows the production origin's start URL")

    time.sleep(0.5)
    x, y, width, height = h.window_geometry(window)
    shot = h.Screenshot(session.work_dir / "startup.png")
    window_pixels = shot.region(x, y, width, height)
    distinct = len(set(window_pixels))
    checks.expect(distinct >= 20, "the window is not blank", f"{distinct} distinct colours in the window")
    share = window_pixels.count(PAGE_COLOUR) / max(1, len(window_pixels))
    checks.expect(share > 0.3, "the page's background colour fills most of the window",
                  f"{share:.0%} of the window has the page's colour; screenshot {shot.path}")

    # The menu bar sits between the window's top and the web view: it takes height from
    # the page, shows no page colour, and opens a menu when clicked.
    bar = height - page["innerHeight"] * page["devicePixelRatio"]
    print(f"      window {width}x{height} at {x},{y}; page {page['innerWidth']}x{page['innerHeight']}; bar {bar}")
    checks.expect(16 <= bar <= 80, "a menu bar takes the top of the window",
                  f"window height {height}, page height {page['innerHeight']}")
    strip = shot.region(x, y, width, int(bar))
    checks.expect(bar > 0 and PAGE_COLOUR not in strip and len(set(strip)) >= 3,
                  "the strip above the page shows the menu bar, not the page")
    h.click(x + 20, y + int(bar / 2))
    time.sleep(1.0)
    opened = h.Screenshot(session.work_dir / "menu-open.png")
    below_bar = (x, y + int(bar), width, height - int(bar))
    checks.expect(changed_fraction(shot, opened, below_bar) > 0.005,
                  "clicking the menu bar's first menu opens it over the page",
                  f"screenshots {shot.path} and {opened.path}")
    h.send_keys(window, "Escape")
    time.sleep(1.0)
    closed = h.Screenshot(session.work_dir / "menu-closed.png")
    checks.expect(changed_fraction(shot, closed, below_bar) < 0.001, "Escape closes the menu again")

    h.request_close(window)
    status = session.program.wait_exit(20)
    checks.equal(session.program.describe_exit(status), "exit status 0",
                 "a close request from the window manager ends the program")
    checks.expect(not h.window_exists(window), "the window is gone")
    checks.equal(session.page_loads("/"), 1, "the page was loaded once (no reload after a crash)")


def ends_with_keys(keys, what):
    def scenario(session, checks):
        window = session.wait_window()
        session.wait("startup")
        h.send_keys(window, keys)
        status = session.program.wait_exit(20)
        checks.equal(session.program.describe_exit(status), "exit status 0", f"{what} ({keys}) ends the program")
        checks.expect(not h.window_exists(window), "the window is gone")
    scenario.__doc__ = f"{what} from the keyboard ends the program with status 0."
    return scenario


# What the pages' settle() gives for a call's outcome.
def resolved(value):
    return {"state": "resolved", "value": value}


def rejected_with(text):
    return {"state": "rejected", "value": {"type": "string", "value": text}}


PENDING = {"state": "pending"}
VERSION = resolved({"type": "string", "value": "1.0.0"})
REFUSED_CLOSE = rejected_with("Command plugin:window|close not allowed by ACL")
ECHOED_JSON = {"text": "h\u00e9llo \u2603", "list": [1, "x", None, 2.5], "nested": {"yes": True}}


def check_transport(checks, results, transport, where):
    """The common calls of transport_checks.js, as seen over one transport."""
    bytes_type = "ArrayBuffer" if transport == "fetch" else "Array"
    bytes_key = "bytes" if transport == "fetch" else "items"
    echoed = resolved({"type": bytes_type, bytes_key: [1, 2, 3]})
    checks.equal(results["version"], VERSION, f"{where}: invoke('plugin:app|version') resolves '1.0.0'")
    checks.equal(results["echoBytes"], echoed,
                 f"{where}: echo of Uint8Array [1,2,3] resolves {'an ArrayBuffer' if transport == 'fetch' else 'a plain array'}")
    checks.equal(results["echoBytesAgain"], echoed, f"{where}: a second echo resolves the same way")
    checks.equal(results["echoJson"], resolved({"type": "object", "value": ECHOED_JSON}),
                 f"{where}: echo of a JSON object resolves an equal object")
    checks.equal(results["refused"], REFUSED_CLOSE, f"{where}: plugin:window|close is refused with the ACL text")
    ipc_blocked = [uri for uri in results["blockedByPolicy"] if uri.startswith("ipc:")]
    if transport == "fetch":
        checks.equal(ipc_blocked, [], f"{where}: no fetch to the ipc scheme was blocked")
    else:
        checks.equal(len(ipc_blocked), 1,
                     f"{where}: the policy blocked exactly one fetch to the ipc scheme (one fall-back, then messages)")


def bridge_fetch(session, checks):
    """Calls from the production origin over the fetch transport; wrong keys on both
    transports stay unanswered."""
    session.wait_window()
    results = session.wait("bridge")
    check_transport(checks, results, "fetch", "fetch transport")
    checks.equal(results["missingKey"],
                 resolved({"type": "object", "value": {"status": 500, "shellResponse": None,
                                                        "body": "missing Shell-Invoke-Key header"}}),
                 "control: a hand-made fetch without a key reaches the handler and is refused")
    checks.equal(results["wrongKey"], [PENDING] * 3,
                 "hand-made fetches with wrong keys (20 characters, 1, empty) stay pending")
    checks.equal(results["wrongKeyMessage"], {"heard": [], "callbacksStillRegistered": True},
                 "a message with a wrong key gets no answer; its callbacks stay registered")
    checks.expect(len(results["consoleErrors"]) == 1
                  and results["consoleErrors"][0].startswith("JSON error: missing field `cmd`"),
                  "control: an unreadable message reaches the native side (JSON error in the console)",
                  f"console errors: {results['consoleErrors']}")
    checks.equal(results["handlerInPageWorld"], "undefined",
                 "the native message handler is not reachable from the page's own scripts")
    checks.equal(results["versionAfterwards"], VERSION, "calls still work afterwards")
    checks.expect(session.program.alive() and h.window_exists(session.window),
                  "the refused plugin:window|close left the program and its window alone")


def bridge_messages(session, checks):
    """On pages whose policy forbids the ipc scheme the calls fall back to messages once."""
    session.wait_window()
    check_transport(checks, session.wait("bridge-csp-header"), "messages", "policy in a header")
    check_transport(checks, session.wait("bridge-csp-meta"), "messages", "policy in a meta tag")


def frames(session, checks):
    """No frame of the hosted page, of whatever origin, gets any of the bridge."""
    session.set_value("origins", {"staging": session.staging})
    session.wait_window()
    top = session.wait("frames-top")
    checks.equal(top, {"internals": "object", "handlerInPageWorld": "undefined"},
                 "the top page has the bridge but not the native handler")
    nothing = {"internals": "undefined", "shell": "undefined", "ipc": "undefined",
               "isShell": "undefined", "handler": "undefined"}
    for kind, origin, parent in [("same-origin", session.production, "object"),
                                 ("cross-origin", session.staging, "blocked"),
                                 ("srcdoc", session.production, "object"),
                                 ("sandboxed", "null", "blocked")]:
        frame = session.wait(f"frame-{kind}")
        checks.equal(frame, {**nothing, "origin": origin, "parentInternals": parent},
                     f"a {kind} frame has no __SHELL_INTERNALS__, __SHELL__, window.ipc, isShell or handler")


def origins(session, checks):
    """Commands are granted to the production and staging origins and refused elsewhere."""
    session.set_value("origins", {"production": session.production, "staging": session.staging,
                                  "plain": f"http://127.0.0.1:{session.plain_port}"})
    session.wait_window()
    cases = [(0, session.production, VERSION, "the production origin"),
             (1, session.staging, VERSION, "the staging origin"),
             (2, f"http://127.0.0.1:{session.plain_port}",
              rejected_with("Command plugin:app|version not allowed by ACL"), "plain HTTP on the same host"),
             (3, session.production, VERSION, "the production origin with a path, query and fragment")]
    for step, origin, expected, what in cases:
        report = session.wait(f"origin-{step}")
        checks.equal([report["origin"], report["version"]], [origin, expected],
                     f"invoke('plugin:app|version') from {what}")


def local_origin(session, checks):
    """The program's own page at shell://localhost gets the bridge and may call commands."""
    session.wait_window()
    session.wait("before-local")
    local = session.wait("local")
    checks.equal([local["origin"], local["href"]], ["shell://localhost", "shell://localhost/"],
                 "the page navigated to shell://localhost/")
    checks.equal([local["internals"], local["label"]], ["object", "main"],
                 "its first script sees __SHELL_INTERNALS__ for window 'main'")
    checks.equal(local["version"], VERSION, "invoke('plugin:app|version') from the local origin resolves '1.0.0'")
    checks.equal(local["echo"], resolved({"type": "ArrayBuffer", "bytes": [4, 5, 6]}),
                 "echo of raw bytes from the local origin resolves an ArrayBuffer")
    checks.equal(local["refused"], REFUSED_CLOSE, "plugin:window|close is refused there too")


WRONG_KEYS = {"wrong": "AAAAAAAAAAAAAAAAAAAA", "z85-like": "Vf&3q!k>B0mZx.(9rP=s"}


def hostile_bodies(session, checks):
    """Requests whose bodies the engine cannot hand over (Blob, File, FormData with
    either), from the page, a same-origin frame, a cross-origin frame and a worker, with no
    key, wrong keys and the real one (fixed for this run): none of them brings the
    program down, and calls still work afterwards."""
    session.set_value("keys", {**WRONG_KEYS, "real": session.known_key})
    session.set_value("origins", {"staging": session.staging})
    session.wait_window()
    for source in ("page", "worker", "same-origin-frame", "cross-origin-frame"):
        attempts = session.wait(f"attacks-{source}", 90)

        def outcomes(key, text_body=None, content_type=None, senders=None):
            return sorted({attempt["outcome"] for attempt in attempts
                           if attempt["key"] == key
                           and (text_body is None or (attempt["body"] == "json-text") == text_body)
                           and (content_type is None or attempt["contentType"] == content_type)
                           and (senders is None or attempt["sender"] in senders)})

        checks.equal(outcomes("real", text_body=True, content_type=True), ["answered 200"],
                     f"{source}: control: a JSON text body with the real key is answered")
        checks.equal(outcomes("none"), ["answered 500"],
                     f"{source}: without a key every request is answered 500 (missing key)")
        for key in WRONG_KEYS:
            checks.equal(outcomes(key, content_type=True), ["pending"],
                         f"{source}: with the {key} key and a JSON content type every request stays unanswered")
            checks.expect(set(outcomes(key)) <= {"pending", "answered 500"},
                          f"{source}: with the {key} key nothing is answered or read "
                          "(500 only for content types the bridge does not take)", f"outcomes: {outcomes(key)}")
        refused = outcomes("real", text_body=False, senders=("fetch", "request"))
        checks.expect(refused and all(outcome.startswith("failed") for outcome in refused),
                      f"{source}: with the real key, fetches whose bodies the engine cannot hand over are refused",
                      f"outcomes: {refused}")
        checks.expect("pending" not in outcomes("real"), f"{source}: with the real key every request gets an end",
                      f"outcomes: {outcomes('real')}")
    checks.equal(session.wait("form"), {"formFiles": 1}, "a form with a file was submitted to the ipc scheme too")
    after = session.wait("after-attacks")
    checks.equal(after["version"], VERSION, "afterwards invoke('plugin:app|version') still resolves '1.0.0'")
    checks.equal(after["echo"], resolved({"type": "ArrayBuffer", "bytes": [7, 8]}),
                 "afterwards the fetch transport still carries raw bytes")
    time.sleep(1)
    checks.expect(session.program.alive() and h.window_exists(session.window), "the program is still running")
    checks.equal(session.page_loads("/"), 1, "the page was never reloaded (no content process crash)")


Z85_RUN = re.compile("[" + re.escape(h.Z85_ALPHABET) + "]+")


def key_candidates(strings, limit=4000):
    """Every string that could be the 20-character key, likeliest first: caught strings of
    that length, then runs of key characters of that length inside longer ones, then every
    20-character stretch of strings a little longer than a key."""
    exact, runs, stretches = set(), set(), set()
    for text in strings:
        if len(text) == 20:
            exact.add(text)
        runs.update(run for run in Z85_RUN.findall(text) if len(run) == 20)
        if 20 < len(text) <= 64:
            stretches.update(text[start:start + 20] for start in range(len(text) - 19))
    ordered = sorted(exact) + sorted(runs - exact) + sorted(stretches - runs - exact)
    return ordered[:limit]


def key_theft(stages):
    """A hostile page plants traps on everything the bridge's page side might touch after
    the page's scripts have started, makes calls of every shape under them, and then tries
    every 20-character string it caught as the key. The key is fixed for the run, so the
    harness also checks directly that no caught string contains it; the real key, tried
    the same way at the end, is the control that shows an accepted key would be noticed."""

    def scenario(session, checks):
        pages_after = [page for _stage, page, _transport in stages[1:]] + ["theft_try.html"]
        for (stage, _page, _transport), next_page in zip(stages, pages_after):
            session.set_value(f"after-{stage}", f"/{next_page}")
        session.wait_window()
        key = session.known_key
        captured = []
        for stage, _page, transport in stages:
            report = session.wait(stage, 60)
            results = report["results"]
            print(f"      {stage}: {report['installed']} traps, {len(report['captured'])} strings caught")
            checks.expect(report["installed"] > 300 and len(report["captured"]) > 100,
                          f"{stage}: the traps were in place and caught what passed through them",
                          f"{report['installed']} traps, {len(report['captured'])} strings")
            checks.equal(results["version"], VERSION, f"{stage}: calls still work under the traps")
            raw = ({"type": "ArrayBuffer", "bytes": [1, 2, 3]} if transport == "fetch"
                   else {"type": "Array", "items": [1, 2, 3]})
            checks.equal(results["echoBytes"], resolved(raw), f"{stage}: the calls went over the {transport} transport")
            shapes = dict(results["headerShapes"])
            if transport == "messages":
                # Header pairs are for the fetch transport's Headers; by message they make
                # an unreadable call, which gets no answer.
                shapes.pop("pairs")
            answered = [outcome["state"] == "resolved" for outcome in list(shapes.values()) + results["concurrent"]]
            checks.expect(all(answered) and [first for first, *_ in results["direct"]] == ["callback", "callback"],
                          f"{stage}: every call shape was answered", json.dumps(results)[:1500])
            captured.extend(report["captured"])
            caught_by = sorted({trap for text, traps in report["sources"].items() if key in text for trap in traps})
            checks.equal(caught_by, [], f"{stage}: no trap caught the invoke key")
        if stages[0][0] == "theft-fetch":
            checks.equal(session.wait("theft-fetch")["serviceWorker"], "controlling",
                         "the page's service worker controlled the page while it called")
        seen_by_worker = [item["data"] for item in session.reports.all() if item["name"] == "sw-saw"]
        checks.equal([seen["url"] for seen in seen_by_worker if not seen["url"].startswith("https:")], [],
                     "the service worker was shown no request to the ipc scheme")
        captured.extend(json.dumps(seen) for seen in seen_by_worker)

        holding = [text for text in captured if key in text]
        checks.equal(holding[:3], [], f"none of the {len(captured)} caught strings contains the invoke key")

        candidates = key_candidates(captured)
        session.set_value("candidates", candidates)
        tried = session.wait("theft-try", 120)
        checks.equal(tried["tried"], len(candidates), f"the page tried all {len(candidates)} candidate keys")
        checks.equal(tried["answered"], [], "no candidate key was accepted (each call stayed pending for a second)")
        session.set_value("control-key", key)
        checks.equal(session.wait("theft-control"),
                     resolved({"type": "object", "value": {"status": 200, "body": '"1.0.0"'}}),
                     "control: the same kind of call with the real key is answered")

        checks.expect(session.program.alive(), "the program is still running")
        pages = ["/"] + [f"/{page}" for _stage, page, _transport in stages[1:]] + ["/theft_try.html"]
        for page in pages:
            checks.equal(session.page_loads(page), 1, f"{page} was loaded once (no content process crash)")

    return scenario


def hostile_navigation(session, checks):
    """A page judged by the document that sent its call, never by the web view's address:
    a foreign page that keeps calling while the web view is on its way into the production
    origin (a redirect, the production response held back by the server) is refused on
    both transports, as it is after a navigation answered 204 and after pushState; and a
    reply meant for a production document that has been replaced reaches no other one."""
    session.set_value("origins", {"production": session.production, "staging": session.staging,
                                  "plain": f"http://127.0.0.1:{session.plain_port}"})
    session.wait_window()
    refused = rejected_with("Command plugin:app|version not allowed by ACL")
    entry = session.wait("entry")
    checks.equal([entry["first"], entry["version"]], [VERSION, VERSION],
                 "control: the production page's own calls are answered, by message")
    reports = session.reports
    for step, transport in ((1, "messages"), (2, "fetch")):
        name = f"foreign-{step}-call"
        reports.wait_until(f"the foreign page's navigation of step {step} reaches the production server",
                           lambda r: r.loads(f"{session.arguments.production_port}/release-held") >= step, 45)
        # The web view's address is the production one from here on, while the foreign
        # page still runs; its calls of the next few rounds are certainly made in that state.
        seen = len(reports.named(name))
        reports.wait_until(f"ten more calls of the foreign page ({transport})",
                           lambda r: len(r.named(name)) >= seen + 10, 60)
        calls = reports.named(name)
        answered = [call for call in calls if call["outcome"] not in (refused, PENDING)]
        checks.equal(answered, [],
                     f"{transport}: every call of the foreign page, made while the web view is on its way into "
                     f"the production origin, is refused or unanswered ({len(calls)} calls)")
        checks.equal(calls[0]["outcome"], refused, f"{transport}: the foreign page's first call is refused with the ACL text")
        checks.equal(sorted({len(call["leaks"]) for call in calls}), [0],
                     f"{transport}: no reply meant for another document reached the foreign page")
        reports.release(str(step))
        landing = session.wait(f"landing-{step}")
        checks.equal([landing["version"], landing["pushed"]], [VERSION, [VERSION]],
                     f"control: the production page landed on after step {step} is answered, before and after pushState")
        checks.equal(landing["heldResult"], resolved({"type": "object", "value": {"own": step}}),
                     f"control: a held reply released while its own document stays reaches it (step {step})")
        checks.equal(landing["leaks"], [], "no reply meant for an earlier document reached the page that replaced it")
    foreign = session.wait("foreign-3")
    checks.equal(foreign["during"], [refused] * 10,
                 "after a navigation into the production origin that ends in 204, the foreign page stays and is refused")
    checks.equal([foreign["pushed"], foreign["href"]],
                 [[refused] * 5, f"http://127.0.0.1:{session.plain_port}/pushed-by-foreign-page"],
                 "pushState changes nothing for the foreign page")
    checks.equal(foreign["leaks"], [], "no reply reached the foreign page after the 204")
    checks.expect(session.program.alive(), "the program is still running")


def window_queries(session, checks):
    """Under a window manager, what the page learns of its window agrees with what the X
    server says of it: size, position, frame, scale, monitor and the maximised state; the
    drag region's toggle maximises the window and a second toggle restores its frame."""
    window = session.wait_window()
    screen_width, screen_height = h.screen_size()
    work_area = [int(value) for value in h.property_values("root", "_NET_WORKAREA")[:4]]

    def agrees(state, what):
        x = h.window_frame(window)
        left, right, top, bottom = (x["extents"][side] for side in ("left", "right", "top", "bottom"))
        checks.equal(state["inner_size"]["width"], x["width"], f"{what}: inner_size.width is the X window's width")
        menu_bar = x["height"] - state["inner_size"]["height"]
        checks.expect(16 <= menu_bar <= 80, f"{what}: inner_size.height is the X window's height less the menu bar",
                      f"X window {x['width']}x{x['height']}, inner_size {state['inner_size']}")
        checks.equal(state["inner_position"], {"x": x["x"], "y": x["y"] + menu_bar},
                     f"{what}: inner_position is below the menu bar of the X window")
        checks.equal(state["outer_position"], {"x": x["x"] - left, "y": x["y"] - top},
                     f"{what}: outer_position is the window manager's frame corner")
        checks.equal(state["outer_size"], {"width": x["width"] + left + right, "height": x["height"] + top + bottom},
                     f"{what}: outer_size includes the window manager's frame")
        wm_state = h.property_values(window, "_NET_WM_STATE")
        maximized = "_NET_WM_STATE_MAXIMIZED_VERT" in wm_state and "_NET_WM_STATE_MAXIMIZED_HORZ" in wm_state
        checks.equal(state["is_maximized"], maximized, f"{what}: is_maximized agrees with _NET_WM_STATE {wm_state}")
        return x

    started = session.wait("started")
    print(f"      started: {json.dumps(started)}")
    checks.equal(started["scale_factor"], 1, "scale_factor is the X screen's (1 without GDK_SCALE)")
    monitor = started["current_monitor"]
    checks.expect(monitor is not None and (monitor["name"] is None or isinstance(monitor["name"], str)),
                  "current_monitor names the screen, or gives null for a name it does not know", json.dumps(monitor))
    if monitor is not None:
        checks.equal([monitor["size"], monitor["position"], monitor["scaleFactor"]],
                     [{"width": screen_width, "height": screen_height}, {"x": 0, "y": 0}, 1],
                     "current_monitor is the X screen that xdpyinfo describes")
        checks.equal(monitor["workArea"], {"position": {"x": work_area[0], "y": work_area[1]},
                                           "size": {"width": work_area[2], "height": work_area[3]}},
                     "current_monitor's workArea is the window manager's _NET_WORKAREA")
        checks.equal(list(monitor), ["name", "size", "position", "workArea", "scaleFactor"], "monitor keys in order")
    checks.equal(started["inner_size"], {"width": 1280, "height": 820}, "the content area starts at 1280 x 820")
    before = agrees(started, "as started")

    session.set_value("step", 1)
    checks.equal(session.wait("toggled")["reply"], None, "internal_toggle_maximize replies null")
    maximized = session.wait("maximized")
    print(f"      maximized: {json.dumps(maximized)}")
    agrees(maximized, "maximised")
    checks.equal(maximized["outer_size"], {"width": work_area[2], "height": work_area[3]},
                 "maximised, the frame fills the work area")

    session.set_value("step", 2)
    restored = session.wait("restored")
    after = agrees(restored, "restored")
    checks.equal([restored["outer_position"], restored["outer_size"], restored["inner_size"]],
                 [started["outer_position"], started["outer_size"], started["inner_size"]],
                 "a second toggle brings back the frame the window had")
    checks.equal((after["x"], after["y"], after["width"], after["height"]),
                 (before["x"], before["y"], before["width"], before["height"]),
                 "the X server has the window back where and as large as it was")
    checks.equal(session.reports.named("failed"), [], "the page met no error")


def events(session, checks):
    """A page listens, emits and hears itself; the real window's resize and close button
    reach its listeners; a Window-kind close listener keeps the window open until Quit;
    print and the path constants come from the start-up scripts; a press on a button in a
    drag region reaches the button."""
    window = session.wait_window()
    own = session.wait("events-self")
    checks.equal(own["heard"], [{"event": "e2e:ping", "payload": {"n": 1}, "id": 0},
                                {"event": "e2e:ping", "payload": None, "id": 0}],
                 "the page hears its own emit and emit_to (App target reaches an Any listener); no payload is null")
    checks.equal(own["onceCount"], 1, "a listener removed in its first event hears no later one")
    ready = session.wait("events-ready")
    checks.equal(ready["print"], rejected_with("Command plugin:webview|print not allowed by ACL"),
                 "window.print() returns a promise rejected with the ACL refusal")
    checks.equal(ready["path"], {"sep": "/", "delimiter": ":"}, "plugins.path has sep '/' and delimiter ':'")

    x, y, width, height = h.window_geometry(window)
    dpr = ready["devicePixelRatio"]
    bar = height - round(ready["innerHeight"] * dpr)
    button = ready["button"]
    h.click(x + round((button["x"] + button["width"] / 2) * dpr), y + bar + round((button["y"] + button["height"] / 2) * dpr))
    checks.equal(session.wait("button-press"), {"detail": 1, "defaultPrevented": False},
                 "a press on a button inside a drag region reaches the button untouched")
    checks.equal(h.window_geometry(window), (x, y, width, height), "and the window did not move")

    reports = session.reports
    new_width, new_height = width - 100, height - 60
    h.run_tool("xdotool", "windowsize", str(window), str(new_width), str(new_height))

    def resized(r):
        sizes, events = r.named("page-size"), r.named("resize")
        return sizes and events and events[-1] == sizes[-1] and sizes[-1]["width"] == new_width * dpr
    reports.wait_until("a resize event matching the page's new size in physical pixels", resized, 30)
    checks.equal(reports.named("resize")[-1]["width"], new_width * dpr,
                 "shell://resize carries the content area's new size in physical pixels")

    # Moves, on X11: the payload follows the window in physical pixels.
    def moved_to(count):
        return lambda r: len(r.named("move")) >= count
    h.run_tool("xdotool", "windowmove", "--sync", str(window), "100", "100")
    reports.wait_until("a move event", moved_to(1), 30)
    first = reports.named("move")[-1]
    seen = len(reports.named("move"))
    h.run_tool("xdotool", "windowmove", "--sync", str(window), "150", "130")
    reports.wait_until("a second move event", moved_to(seen + 1), 30)
    second = reports.named("move")[-1]
    checks.equal([second["x"] - first["x"], second["y"] - first["y"]], [50 * dpr, 30 * dpr],
                 "shell://move follows the window in physical pixels")

    h.request_close(window)
    request = session.wait("close-requested")
    checks.equal(request["event"], "shell://close-requested", "the close button's request reaches the page")
    checks.equal(request["payload"], None, "with a null payload")
    checks.expect(session.program.alive() and h.window_exists(window),
                  "a close-requested listener of kind Window keeps the window open")
    checks.equal(reports.named("resize-any-label"), [], "window events never reached the AnyLabel listener")
    h.send_keys(window, "ctrl+q")
    status = session.program.wait_exit(20)
    checks.equal(session.program.describe_exit(status), "exit status 0", "Quit still ends the program with status 0")


DECLARATIONS = HERE.parent.parent / "docs" / "page-api.d.ts"
# The declared type of each namespace of __SHELL__.
PART_TYPES = {"deepLink": "Shell.DeepLink", "log": "Shell.Log", "opener": "Shell.Opener"}


def declarations_match(session, checks, description):
    """Holds the runtime object's members against the typed declarations: for every
    namespace, class (static side) and class instance, an object literal with exactly the
    runtime's names must fit a record of exactly the declared names, which TypeScript
    refuses when a name is missing on either side."""
    tsc = shutil.which("tsc")
    if tsc is None:
        print("      (declarations check skipped: tsc not installed; Debian package node-typescript)")
        return

    def record(type_text, names, what):
        fields = ", ".join(f"{json.dumps(name)}: true" for name in sorted(names))
        return f"// {what}\nexport const _{len(lines)}: Record<{type_text}, true> = {{ {fields} }}\n"

    lines = []
    lines.append(record("keyof Shell.Api", description["top"], "__SHELL__"))
    for namespace, names in description["namespaces"].items():
        type_text = PART_TYPES.get(namespace, f"typeof Shell.{namespace}")
        lines.append(record(f"keyof {type_text}", names, f"__SHELL__.{namespace}"))
    for key, members in description["classes"].items():
        type_text = f"typeof Shell.{key}"
        lines.append(record(f"Exclude<keyof {type_text}, 'prototype'>", members["statics"], f"{key} (static)"))
        if checks.expect(members["instance"] is not None, f"the page can describe instances of {key}"):
            lines.append(record(f"keyof InstanceType<{type_text}>", members["instance"], f"{key} (instance)"))
    source = session.work_dir / "runtime_members.ts"
    source.write_text("".join(lines))
    result = subprocess.run([tsc, "--noEmit", "--strict", "--target", "es2022", "--lib", "es2022,dom",
                             str(DECLARATIONS), str(source)], capture_output=True, text=True, timeout=120)
    checks.expect(result.returncode == 0,
                  "every namespace, class and instance member of __SHELL__ is declared, and every declared one exists",
                  (result.stdout + result.stderr)[-4000:] + f" (see {source})")


def global_api(session, checks):
    """__SHELL__ at the production origin: calls, events, refusals, testing aids, frames, the
    typed declarations against the runtime object, and a close request that the page's
    onCloseRequested keeps from closing the window."""
    window = session.wait_window()
    results = session.wait("api-ready")
    checks.equal(results["version"], VERSION, "__SHELL__.app.getVersion() resolves '1.0.0'")
    checks.equal(results["isShell"], True, "__SHELL__.core.isShell() is true")
    checks.equal([results["sep"], results["delimiter"]], ["/", ":"],
                 "__SHELL__.path.sep() and delimiter() answer '/' and ':' at once, without a call")
    checks.equal(results["heard"], [["e2e:api", 1]], "event.listen hears an emission; after unsubscribing, no more")
    checks.equal(results["log"], rejected_with("Command plugin:log|log not allowed by ACL"),
                 "__SHELL__.log.info rejects with the ACL refusal")
    checks.equal(results["tray"], rejected_with("plugin tray not found"), "creating a TrayIcon rejects: no tray plugin")
    checks.equal(results["mockIPC"], "TypeError", "__SHELL__.mocks.mockIPC() throws a TypeError")
    checks.equal(results["assigned"], "replaced", "assigning to window.__SHELL__ succeeds")
    checks.equal(results["frame"], {"shell": "undefined", "internals": "undefined", "iife": "undefined"},
                 "a same-origin iframe has no __SHELL__")
    declarations_match(session, checks, results["description"])

    h.request_close(window)
    request = session.wait("api-close-requested")
    checks.equal(request, {"event": "shell://close-requested", "prevented": False},
                 "onCloseRequested hands the handler the request, not prevented")
    refusal = "unhandled rejection: Command plugin:window|destroy not allowed by ACL"
    session.reports.wait_until("the refused destroy request", lambda r: refusal in r.named("page-error"), 20)
    checks.expect(session.program.alive() and h.window_exists(window),
                  "the window stays open: the destroy request that follows is refused")
    h.send_keys(window, "ctrl+q")
    status = session.program.wait_exit(20)
    checks.equal(session.program.describe_exit(status), "exit status 0", "Quit still ends the program with status 0")


def sign_in(session, checks):
    """The sign-in redirect, as the desktop delivers it: a second launch of the program with
    the redirect URL hands it to the running one, whose page hears it and finds it as the
    current list, and ends with status 0. The first launch had an unknown option on its
    command line, which is ignored."""
    scheme = session.arguments.redirect_scheme
    if not scheme:
        raise h.HarnessError("this scenario needs --redirect-scheme")
    session.wait_window()
    ready = session.wait("sign-in-ready")
    checks.equal(ready["current"], resolved({"type": "object", "value": None}),
                 "get_current answers null before any URL was opened")
    expected_type = session.arguments.bundle_type
    checks.equal(ready["bundleType"], resolved({"type": "string", "value": expected_type} if expected_type
                                               else {"type": "object", "value": None}),
                 f"plugin:app|bundle_type answers {expected_type or 'null'}")

    redirect = f"{scheme}:/oauth2redirect?code=4/0AbC-dE_f&scope=email%20profile&state=s1"
    second = h.run_tool(session.arguments.program, "--bogus", redirect, timeout=30)
    checks.expect(second[0] == 0, "a second launch with the redirect URL ends with status 0",
                  f"status {second[0]}, output: {second[1]}{second[2]}")
    heard = session.wait("deep-link")
    checks.equal(heard["payload"], [redirect], "the running program's page hears deep-link://new-url with the URL")
    checks.equal(heard["current"], resolved({"type": "Array", "items": [redirect]}),
                 "and get_current answers the new batch from inside the event handler")
    third = h.run_tool(session.arguments.program, "HTTPS://EXAMPLE.com/x?y", "not-a-url", timeout=30)
    checks.equal(third[0], 0, "another launch ends with status 0 too")
    normalised = session.wait("deep-link-2")
    checks.equal(normalised["payload"], ["https://example.com/x?y"],
                 "a second batch replaces the first, its URL normalised; a non-URL argument is dropped")
    checks.expect(session.program.alive(), "the first program is still running")


def standard_folders(session, checks):
    """The page's resolve_directory gives the XDG folders of the program's home; wrong
    directory codes are argument errors; an image is kept, measured and closed once."""
    session.wait_window()
    results = session.wait("folders")
    env = session.env
    home, config, data, cache = env["HOME"], env["XDG_CONFIG_HOME"], env["XDG_DATA_HOME"], env["XDG_CACHE_HOME"]
    app = "com.fernhollow.tarvelo.desktop"
    program_folder = str(Path(session.arguments.program).resolve().parent)
    unknown = "unknown path"
    runtime = os.environ.get("XDG_RUNTIME_DIR") or unknown
    expected = {
        1: f"{home}/Tunes", 2: cache, 3: config, 4: data, 5: data, 6: f"{home}/Papers",
        7: unknown, 8: unknown, 9: unknown, 10: unknown, 11: program_folder, 12: env["TMPDIR"],
        13: f"{config}/{app}", 14: f"{data}/{app}", 15: f"{data}/{app}", 16: f"{cache}/{app}",
        17: f"{data}/{app}/logs", 18: f"{home}/Desk", 19: f"{home}/.local/bin", 20: f"{data}/fonts",
        21: home, 22: runtime, 23: unknown,
    }
    for code, where in expected.items():
        outcome = results["directories"][str(code)]
        wanted = rejected_with(where) if where == unknown else resolved({"type": "string", "value": where})
        checks.equal(outcome, wanted, f"resolve_directory {code}")
    checks.equal(results["resourceUp"], resolved({"type": "string", "value": f"{program_folder}/_up_/x"}),
                 "resolve_directory 11 with ../x stays inside the program's folder")
    checks.equal(results["appDataFile"], resolved({"type": "string", "value": f"{data}/{app}/notes.json"}),
                 "resolve_directory 14 with a file name")
    wrong = [item["state"] == "rejected" and item["value"]["value"].startswith(
        "invalid args `directory` for command `resolve_directory`: ") for item in results["wrongTypes"]]
    checks.equal(wrong, [True] * 5, "directories 0, 24, '14', -1 and 1.5 are argument errors")
    checks.equal(results["join"], resolved({"type": "string", "value": "a/c"}), "join a, b/, ../c gives a/c")
    checks.equal(results["imageSize"], resolved({"type": "object", "value": {"width": 2, "height": 1}}),
                 "image size of a new image")
    checks.equal(results["imageRgba"], resolved({"type": "Array", "items": [1, 2, 3, 4, 5, 6, 7, 8]}),
                 "image rgba gives the pixels back")
    checks.equal(results["closeOnce"], resolved({"type": "object", "value": None}), "closing the image once succeeds")
    checks.equal(results["closeTwice"], rejected_with(f"The resource id {results['rid']} is invalid."),
                 "closing it again is refused with the invalid-id text")
    # (The web engine keeps its own data under the data and cache folders, so only these
    # two tell that resolving creates nothing.)
    for code in (13, 17):
        folder = expected[code]
        checks.expect(not Path(folder).exists(), f"resolving {folder} did not create it")


def channels(session, checks):
    """Messages of a reply channel, small ones by script and 1 MiB ones fetched, handed to
    the page out of order, reach the handler in order, and the channel ends after the last.
    Large bodies left queued by a page cannot be fetched by the foreign page that follows it
    in the web view, although the fetch command answers every page."""
    foreign_origin = f"http://127.0.0.1:{session.plain_port}"
    session.set_value("foreign", f"{foreign_origin}/channel_foreign.html")
    session.wait_window()
    results = session.wait("channel", 90)
    checks.equal(results["reply"], resolved({"type": "number", "value": 5}), "the test command handed over five messages")
    checks.equal(results["ended"], resolved({"type": "undefined"}), "the channel ended")
    mib = 1024 * 1024
    expected = [
        {"type": "object", "value": {"n": 0, "text": "h\u00e9llo \u2603"}},
        {"type": "ArrayBuffer", "length": 3, "counting": False, "head": [1, 2, 3]},
        {"type": "string", "length": mib - 2, "onlyX": True},
        {"type": "ArrayBuffer", "length": mib, "counting": True, "head": [0, 1, 2]},
        {"type": "string", "value": "last"},
    ]
    checks.equal([item["message"] for item in results["got"]], expected,
                 "messages 0 to 4 reached the handler in order (handed over as 4, 2, 0, 3, 1; 2 and 3 fetched)")
    checks.equal(sorted({item["thisIsChannel"] for item in results["got"]}), [True], "the handler ran with the channel as this")
    checks.equal([results["endedAfter"], results["stillRegistered"]], [5, False],
                 "the channel ended right after the last message and its callback is gone")
    checks.equal(results["badChannel"], rejected_with(
        "invalid args `channel` for command `channel`: invalid channel value `__CHANNEL__:x`, "
        "expected a string in the `__CHANNEL__:ID` format"), "a bad channel value is refused as an argument")
    own = results["ownGuesses"]
    checks.expect(len(own) == 1 and own[0]["length"] == 2000,
                  "control: the page that owns a queued body finds it by trying data ids", json.dumps(own))

    foreign = session.wait("channel-foreign", 60)
    checks.equal(foreign["origin"], foreign_origin, "the foreign page replaced the channel page in the web view")
    checks.equal(foreign["outcomes"], {json.dumps(rejected_with("data not found"), separators=(",", ":")): 64},
                 "every data id the foreign page tries is 'data not found', the body left queued for it included")
    checks.equal(foreign["unusable"], rejected_with("missing channel id header"),
                 "control: the fetch command answers the foreign page (it passes no permission check)")
    checks.expect(session.program.alive(), "the program is still running")


# A stand-in for the user's browser: a desktop entry, made the default handler of web and
# mail links in the run's own home, whose program writes down each URL it is given with
# its process and session ids and where its standard input leads.
BROWSER_ENTRY = "tarvelo-e2e-browser.desktop"
RECORDER = """#!/bin/sh
session=$(cut -d' ' -f6 /proc/$$/stat)
printf '%s %s %s %s\\n' "$$" "$session" "$(readlink /proc/$$/fd/0)" "$1" >> "{log}"
"""


def opened_log(session):
    return session.work_dir / "opened.txt"


def install_browser(session):
    home = Path(os.environ["XDG_DATA_HOME"])
    recorder = session.work_dir / "record-open.sh"
    recorder.write_text(RECORDER.replace("{log}", str(opened_log(session))))
    recorder.chmod(0o755)
    applications = home / "applications"
    applications.mkdir(parents=True, exist_ok=True)
    (applications / BROWSER_ENTRY).write_text(
        "[Desktop Entry]\nType=Application\nName=Recording browser\n"
        f"Exec={recorder} %u\n"
        "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n")
    config = Path(os.environ["XDG_CONFIG_HOME"])
    config.mkdir(parents=True, exist_ok=True)
    (config / "mimeapps.list").write_text(
        "[Default Applications]\n"
        + "".join(f"x-scheme-handler/{scheme}={BROWSER_ENTRY}\n" for scheme in ("http", "https", "mailto")))


def wait_opened(session, count, timeout=30):
    """The first `count` records of the stand-in browser: (pid, session id, stdin, URL)."""
    deadline = time.monotonic() + timeout
    while True:
        path = opened_log(session)
        lines = path.read_text().splitlines() if path.exists() else []
        if len(lines) >= count:
            return [tuple(line.split(" ", 3)) for line in lines]
        if time.monotonic() > deadline:
            raise h.HarnessError(f"the default browser was started {len(lines)} times, not {count}")
        time.sleep(0.05)


def opener(session, checks):
    """Links for another tab open in the user's default browser, started apart from the
    program, and the web view stays where it is; plain clicks navigate in place."""
    window = session.wait_window()
    ready = session.wait("opener-ready")
    x, y, _, height = h.window_geometry(window)
    dpr = ready["devicePixelRatio"]
    bar = height - round(ready["innerHeight"] * dpr)

    def at(point):
        return str(x + round(point["x"] * dpr)), str(y + bar + round(point["y"] * dpr))

    def click(point, modifier=None):
        px, py = at(point)
        command = ["xdotool", "mousemove", "--sync", px, py]
        command += ["keydown", modifier, "click", "1", "keyup", modifier] if modifier else ["click", "1"]
        status, _, err = h.run_tool(*command)
        if status != 0:
            raise h.HarnessError(f"xdotool failed: {err.strip()}")

    click(ready["blank"])
    first = wait_opened(session, 1)[0]
    checks.equal(first[3], "https://example.com/",
                 "a target=_blank link opens in the default browser, its URL normalised by the page")
    checks.equal(first[1], first[0], "the browser runs in a session of its own")
    checks.equal(first[2], "/dev/null", "with its standard input on the null device")

    click(ready["plain"], "ctrl")
    checks.equal(wait_opened(session, 2)[1][3], f"{session.production}/opener_landing.html?ctrl",
                 "a Control-click on a plain link opens it in the default browser")
    click(ready["shadow"])
    checks.equal(wait_opened(session, 3)[2][3], "https://shadow.example/inside?x=1",
                 "a target=_blank link inside a shadow tree opens in the default browser")
    checks.equal(session.page_loads("/opener_landing.html"), 0, "none of these clicks navigated the web view")

    click(ready["stay"])
    landing = session.wait("opener-landing")
    checks.equal(landing["href"], f"{session.production}/opener_landing.html?plain",
                 "a plain click on a plain link navigates in place")
    checks.equal(len(wait_opened(session, 3)), 3, "and opens nothing")


def menus(session, checks):
    """The page's own menu bar and context menu: picks by keyboard shortcut, from the menu
    bar and from context menus shown where the user right-clicked or at the pointer each
    reach the page's handler with the item's id."""
    window = session.wait_window()
    ready = session.wait("menus-ready")
    checks.equal(ready["replacedDefault"], True, "setAsAppMenu hands back the default menu, with its six menus")
    x, y, _, height = h.window_geometry(window)
    dpr = ready["devicePixelRatio"]
    top = height - round(ready["innerHeight"] * dpr)

    def on_screen(point, dx=0, dy=0):
        return str(x + round((point["x"] + dx) * dpr)), str(y + top + round((point["y"] + dy) * dpr))

    def next_pick(count):
        def found(reports):
            return next((p for p in reports.named("menu-pick") if p["picks"] == count), None)
        session.reports.wait_until(f"the page's pick number {count}", found, 20)
        return found(session.reports)

    def open_then_click(open_at, open_button, item_at):
        """Opens a menu with a click at `open_at` and, once it is on screen (the area of its
        first items has changed), clicks the item at `item_at` (screen coordinates)."""
        ix, iy = int(item_at[0]), int(item_at[1])
        area = (ix - 20, iy - 30, 60, 50)
        before = h.Screenshot(session.work_dir / "before-menu.png")
        h.run_tool("xdotool", "mousemove", "--sync", *open_at, "click", open_button)
        deadline = time.monotonic() + 15
        while changed_fraction(before, h.Screenshot(session.work_dir / "menu.png"), area) < 0.02:
            if time.monotonic() > deadline:
                raise h.HarnessError("the menu did not appear")
            time.sleep(0.1)
        status, _, err = h.run_tool("xdotool", "mousemove", "--sync", str(ix), str(iy), "click", "1")
        if status != 0:
            raise h.HarnessError(f"xdotool failed: {err.strip()}")

    h.send_keys(window, "ctrl+shift+k")
    checks.equal(next_pick(1)["id"], "add", "the item's keyboard shortcut reaches the page's handler")

    # The menu bar's first menu, then its second item (rows of 30 pixels under the bar).
    title = (str(x + 25), str(y + top // 2))
    open_then_click(title, "1", (x + 70, y + top + 51))
    pick = next_pick(2)
    checks.equal([pick["id"], pick["checked"]], ["done", False],
                 "the check item chosen from the menu bar reaches the page, its mark cleared")

    # Right-click a task: its menu opens there; the first item is just below and right.
    open_then_click(on_screen(ready["first"]), "3", on_screen(ready["first"], 30, 18))
    checks.equal(next_pick(3)["id"], "open", "an item of a context menu shown where asked reaches the page")

    h.run_tool("xdotool", "mousemove", "--sync", *on_screen(ready["second"]))
    open_then_click(on_screen(ready["second"]), "3", on_screen(ready["second"], 30, 18))
    checks.equal(next_pick(4)["id"], "open", "so does one of a context menu shown at the pointer")

    h.request_close(window)
    status = session.program.wait_exit(20)
    checks.equal(session.program.describe_exit(status), "exit status 0", "closing the window ends the program")


def website_data(session, checks):
    """A page at the production origin stores a persistent cookie and a local-storage
    value; after Quit (status 0) and a new start with the same home folder, the page reads
    both back."""
    window = session.wait_window()
    first = session.wait("persist")
    checks.equal(first, {"cookie": None, "stored": None}, "a fresh home holds neither the cookie nor the value")
    stored = session.wait("stored")
    checks.equal(stored, {"cookie": "session=signed-in", "stored": "yes"}, "the page stored both")
    h.send_keys(window, "ctrl+q")
    status = session.program.wait_exit(20)
    checks.equal(session.program.describe_exit(status), "exit status 0", "Quit ends the program with status 0")

    seen = len(session.reports.named("persist"))
    again = h.Program(session.arguments.program, session.work_dir / "program-again.log", session.env)
    try:
        session.reports.wait_until("the page of the second start reports",
                                   lambda r: len(r.named("persist")) > seen, 45)
        checks.equal(session.reports.named("persist")[-1], {"cookie": "session=signed-in", "stored": "yes"},
                     "after a restart the page reads the cookie and the value back")
    finally:
        again.stop()


def termination_signals(session, checks):
    """SIGTERM, SIGINT and SIGHUP each end the program as Quit does: status 0, the window
    gone, and the page's cookie and local-storage value kept for the next start (the
    website data is only written out when the program ends properly)."""
    window = session.wait_window()
    session.wait("persist")
    checks.equal(session.wait("stored"), {"cookie": "session=signed-in", "stored": "yes"}, "the page stored both")
    program = session.program
    restarted = []
    try:
        for name, next_name in [("SIGTERM", "SIGINT"), ("SIGINT", "SIGHUP"), ("SIGHUP", None)]:
            program.process.send_signal(getattr(signal, name))
            status = program.wait_exit(20)
            checks.equal(program.describe_exit(status), "exit status 0", f"{name} ends the program with status 0")
            checks.expect(not h.window_exists(window), f"after {name} the window is gone")
            if next_name is None:
                return
            seen = len(session.reports.named("persist"))
            program = h.Program(session.arguments.program, session.work_dir / f"program-after-{name}.log", session.env)
            restarted.append(program)
            window = h.find_window(TITLE, 45)
            if not checks.expect(window is not None, f"the program starts again after {name}"):
                return
            session.reports.wait_until(f"the page of the start after {name} reports",
                                       lambda r: len(r.named("persist")) > seen, 45)
            checks.equal(session.reports.named("persist")[-1], {"cookie": "session=signed-in", "stored": "yes"},
                         f"after {name} and a new start the page reads the cookie and the value back")
    finally:
        for started in restarted:
            started.stop()


class SessionManager:
    """The desktop's session manager (fake_session_manager.cpp), on the scenario's session
    bus; it says what it sees one line at a time."""

    def __init__(self, path, log_path):
        self._lines = queue.Queue()
        self._log = open(log_path, "w", encoding="utf-8")
        self.process = subprocess.Popen([str(path)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=self._log, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self._log.write(line)
            self._log.flush()
            self._lines.put(line.strip())
        self._lines.put(None)

    def wait_line(self, prefix, timeout):
        """The first line (from now on) that starts with `prefix`; None when none comes."""
        deadline = time.monotonic() + timeout
        while (remaining := deadline - time.monotonic()) > 0:
            try:
                line = self._lines.get(timeout=remaining)
            except queue.Empty:
                return None
            if line is None:
                return None
            if line.startswith(prefix):
                return line
        return None

    def end_session(self):
        self.process.stdin.write("end\n")
        self.process.stdin.flush()

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
        self._log.close()


def start_session_manager(session):
    if not session.arguments.session_manager:
        raise h.HarnessError("this scenario needs --session-manager")
    manager = SessionManager(session.arguments.session_manager, session.work_dir / "session-manager.log")
    session._stack.callback(manager.stop)
    if manager.wait_line("ready", 20) is None:
        raise h.HarnessError("the session manager did not start")
    session.session_manager = manager


def session_end(session, checks):
    """Logging out ends the program as Quit does: it registers with the desktop's session
    manager, agrees that the session may end, and ends with status 0, its website data
    written out for the next start."""
    window = session.wait_window()
    manager = session.session_manager
    registered = manager.wait_line("registered", 30)
    checks.expect(registered is not None, "the program registers with the session manager", str(registered))
    checks.equal(session.wait("stored"), {"cookie": "session=signed-in", "stored": "yes"}, "the page stored both")
    manager.end_session()
    checks.equal(manager.wait_line("answered", 20), "answered ok", "the program agrees that the session may end")
    status = session.program.wait_exit(20)
    checks.equal(session.program.describe_exit(status), "exit status 0", "the end of the session ends the program with status 0")
    checks.expect(not h.window_exists(window), "the window is gone")
    seen = len(session.reports.named("persist"))
    again = h.Program(session.arguments.program, session.work_dir / "program-after-logout.log", session.env)
    try:
        session.reports.wait_until("the page of the next start reports", lambda r: len(r.named("persist")) > seen, 45)
        checks.equal(session.reports.named("persist")[-1], {"cookie": "session=signed-in", "stored": "yes"},
                     "at the next start the page reads the cookie and the value back")
    finally:
        again.stop()


# --- the web content process killed -------------------------------------------------------

def web_processes(program_pid):
    """The pids of the engine's web content processes started by the program (its
    descendants named WebKitWebProcess; the sandbox puts one process in between)."""
    parents = {}
    names = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        # "pid (comm) state ppid ...": the name may itself hold spaces and parentheses.
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        if fields[0] == "Z":
            continue
        parents[int(entry.name)] = int(fields[1])
        names[int(entry.name)] = name

    def descends(pid):
        while pid in parents and pid > 1:
            pid = parents[pid]
            if pid == program_pid:
                return True
        return False

    # /proc/PID/stat shows the first 15 bytes of the name.
    return sorted(pid for pid, name in names.items() if name == "WebKitWebProces" and descends(pid))


def kill_web_processes(session, checks, when):
    """Kills every web content process of the program with SIGKILL and waits until they are
    gone; the time of the kill."""
    pids = web_processes(session.program.process.pid)
    checks.expect(len(pids) >= 1, f"{when}: the program has a web content process", f"found {pids}")
    killed_at = time.monotonic()
    for pid in pids:
        os.kill(pid, signal.SIGKILL)
    deadline = time.monotonic() + 20
    while any(pid in web_processes(session.program.process.pid) for pid in pids):
        if time.monotonic() > deadline:
            raise h.HarnessError(f"{when}: the killed web processes {pids} did not end")
        time.sleep(0.01)
    return killed_at, pids


def content_process_killed(session, checks):
    """The web content process is killed twice with SIGKILL: once while the page is idle,
    once while it has calls in flight on both transports (held on the main thread and held
    on worker threads). Each time the page comes back by itself, its bridge
    works with the key the program started with, and the calls of the killed document are
    answered into nothing: none of their replies reaches the new document, nothing stays
    pending, and the program keeps running and ends normally."""
    session.set_value("key", session.known_key)
    page_key = f"{session.arguments.production_port}/"
    session.reports.wait_until("the page is requested", lambda r: r.loads(page_key) > 0, 45)
    print(f"info  for comparison: from the program's start to the first request of the page "
          f"{(time.monotonic() - session.program.started) * 1000:.0f} ms", flush=True)
    session.wait_window()
    version = resolved({"type": "string", "value": "1.0.0"})
    by_hand = resolved({"type": "object", "value": {"status": 200, "shellResponse": "ok", "body": "1.0.0"}})

    def check_basics(report, where):
        checks.equal(report["version"], version, f"{where}: invoke('plugin:app|version') resolves")
        checks.equal(report["byHand"], by_hand,
                     f"{where}: a call made by hand with the key the program started with is answered")
        checks.equal(report["byMessage"], version, f"{where}: a call by message is answered")

    idle = session.wait("kill-idle")
    check_basics(idle, "first document")
    checks.equal(idle["pending"], {"calls": 0, "held": 0, "waiting": 0}, "first document: nothing pending")

    reload_times = []

    def kill_and_wait_reload(when, loads_before, report):
        killed_at, pids = kill_web_processes(session, checks, when)
        session.reports.wait_until(f"{when}: the page is requested again",
                                   lambda r: r.loads(page_key) > loads_before, 30)
        requested = time.monotonic() - killed_at
        data = session.wait(report, 45)
        reported = time.monotonic() - killed_at
        reload_times.append((when, requested, reported))
        print(f"info  {when}: killed {pids}; page requested again after {requested * 1000:.0f} ms, "
              f"its first report after {reported * 1000:.0f} ms", flush=True)
        checks.expect(session.program.alive(), f"{when}: the program is still running")
        return data

    in_flight = kill_and_wait_reload("idle kill", 1, "kill-in-flight")
    check_basics(in_flight, "after the idle kill")
    checks.expect(in_flight["document"] != idle["document"], "after the idle kill the page is a new document")
    checks.equal(in_flight["warnings"], [], "after the idle kill: no warning in the new document")
    expected = in_flight["expected"]
    checks.equal(in_flight["inFlight"], {"calls": expected, "held": expected - 1, "waiting": 1},
                 f"before the second kill: {expected} calls in flight ({expected - 1} held, 1 waiting on a worker)")
    session.set_value("dead-ids", in_flight["messageIds"])

    after = kill_and_wait_reload("kill with calls in flight", 2, "kill-after")
    check_basics(after, "after the second kill")
    checks.expect(after["document"] not in (idle["document"], in_flight["document"]),
                  "after the second kill the page is a new document")
    checks.equal(after["heldForDeadDocument"], {"calls": expected, "held": expected - 1, "waiting": 1},
                 "the killed document's calls are still held when the new document starts")
    checks.equal(after["drained"], {"calls": 0, "held": 0, "waiting": 0},
                 "once released, every call of the killed document is answered and nothing stays pending")
    checks.equal(after["barrier"], resolved({"type": "object", "value": {"barrier": True}}),
                 "control: a call by message made after the release is answered")
    checks.equal(after["trapped"], [], "no reply for the killed document ran a callback of the new one")
    checks.equal(after["warnings"], [], "no reply reached the new document at all (no missing-callback warning)")
    checks.equal(session.reports.named("kill-early-reply"), [],
                 "no call of the second document was answered before the kill")
    checks.expect(session.program.alive(), "the program is still running")
    log = session.program.output_tail(400)
    checks.expect("CRITICAL" not in log and "Segmentation" not in log,
                  "the program printed no critical warning", log[-2000:])
    session.program.process.send_signal(signal.SIGTERM)
    checks.equal(session.program.describe_exit(session.program.wait_exit(20)), "exit status 0",
                 "the program ends normally afterwards")


def resident_mib(pid):
    """The resident memory of process `pid` in MiB (/proc/PID/statm)."""
    pages = int((Path("/proc") / str(pid) / "statm").read_text().split()[1])
    return pages * os.sysconf("SC_PAGE_SIZE") / (1024 * 1024)


def soak_page(session, checks, total=100_000):
    """Not run by ctest (it takes minutes): a page makes `total` calls, sixteen at a time,
    over both transports, granted, refused, failing and malformed; the UI process's
    resident memory after the first 10 000 calls and at the end must stay within a few
    percent of each other. Run it with run_e2e.py ... soak_page."""
    session.set_value("key", session.known_key)
    session.set_value("total", total)
    session.wait_window()
    pid = session.program.process.pid
    started = time.monotonic()
    first = session.wait("soak-first", 120)
    first_rss = resident_mib(pid)
    first_seconds = time.monotonic() - started
    session.reports.release("soak-first")
    end = session.wait("soak-end", 600)
    end_rss = resident_mib(pid)
    seconds = time.monotonic() - started
    print(f"info  after {first['made']} calls ({first_seconds:.1f} s): UI process RSS {first_rss:.2f} MiB", flush=True)
    print(f"info  after {end['made']} calls ({seconds:.1f} s): UI process RSS {end_rss:.2f} MiB "
          f"({100 * (end_rss - first_rss) / first_rss:+.2f}%)", flush=True)
    for report, where in ((first, "first 10 000"), (end, "all calls")):
        wrong = {name: counts for name, counts in report["outcomes"].items()
                 if counts[report["expected"][name]] != sum(counts.values())}
        checks.equal(wrong, {}, f"{where}: every call had the outcome of its kind")
    checks.equal(end["made"], total, f"the page made {total} calls")
    checks.expect(end_rss <= first_rss * 1.05,
                  "the UI process's memory at the end is within 5% of its level after 10 000 calls",
                  f"{first_rss:.2f} MiB, then {end_rss:.2f} MiB")
    checks.expect(session.program.alive(), "the program is still running")


SCENARIOS = {
    "startup": ("startup.html", startup, {}),
    "close_key": ("startup.html", ends_with_keys("ctrl+w", "Close Window"), {}),
    "quit": ("startup.html", ends_with_keys("ctrl+q", "Quit"), {}),
    "bridge_fetch": ("bridge.html", bridge_fetch, {}),
    "bridge_messages": ("bridge_csp.html", bridge_messages, {}),
    "frames": ("frames.html", frames, {}),
    "origins": ("origin_check.html", origins, {}),
    "local_origin": ("local_nav.html", local_origin, {}),
    "hostile_bodies": ("hostile_bodies.html", hostile_bodies, {"fixed_key": True}),
    "key_theft": ("theft_fetch.html", key_theft([("theft-fetch", "theft_fetch.html", "fetch"),
                                                  ("theft-messages", "theft_messages.html", "messages")]),
                  {"fixed_key": True}),
    "key_theft_reopen": ("theft_reopen.html", key_theft([("theft-reopen", "theft_reopen.html", "messages")]),
                         {"fixed_key": True}),
    "hostile_navigation": ("nav_entry.html", hostile_navigation, {}),
    "window_queries": ("window_queries.html", window_queries, {"window_manager": True}),
    "events": ("events.html", events, {}),
    "global_api": ("global_api.html", global_api, {}),
    "sign_in": ("sign_in.html", sign_in, {"program_args": ["--bogus"]}),
    "standard_folders": ("folders.html", standard_folders, {"xdg_home": True}),
    "channels": ("channel.html", channels, {}),
    "opener": ("opener.html", opener, {"prepare": install_browser}),
    "website_data": ("persist.html", website_data, {}),
    "menus": ("menus.html", menus, {}),
    "termination_signals": ("persist.html", termination_signals, {}),
    "session_end": ("persist.html", session_end, {"prepare": start_session_manager}),
    "content_process_killed": ("process_kill.html", content_process_killed, {"fixed_key": True}),
    "soak_page": ("soak.html", soak_page, {"fixed_key": True}),
    "probe": (None, probe, {}),
}


def run(arguments, work_dir):
    if arguments.scenario not in SCENARIOS:
        print(f"unknown scenario '{arguments.scenario}'; known: {', '.join(SCENARIOS)}")
        return 2
    entry_page, scenario, options = SCENARIOS[arguments.scenario]
    entry_page = entry_page or arguments.page
    checks = h.Checks()
    try:
        with Session(arguments, work_dir, entry_page, **options) as session:
            try:
                scenario(session, checks)
            except h.HarnessError as error:
                checks.expect(False, str(error))
            if checks.failures and session.program.lost_display():
                print("the program could not open the virtual display; the run is retried")
                return h.NO_DISPLAY_STATUS
            if checks.failures:
                session.dump()
    except h.HarnessError as error:
        print(f"cannot run the scenario: {error}")
        return 2
    if arguments.scenario != "probe" and checks.count == 0:
        print("the scenario checked nothing")
        return 1
    print(f"{len(checks.failures)} of {checks.count} checks failed" if checks.failures
          else f"all {checks.count} checks passed")
    return 1 if checks.failures else 0
