#!/usr/bin/env python3
"""Runs one end-to-end scenario of the real program (see e2e_scenarios.py for the list).

    run_e2e.py --program build-engine/src/tarvelo --cert CERT --key KEY
               [--production-port 8443] [--staging-port 8444] [--work-dir DIR]
               [--fixed-entropy LIB] SCENARIO

Re-runs itself inside a private X server (xvfb-run), a private session bus
(dbus-run-session) and a time limit, with a home directory of its own in the work
directory, so that the program's stored web data never outlives a run. Exits with 0 when
every check of the scenario passed, 1 when one failed, 2 when the scenario could not run.

    run_e2e.py ... probe --page PAGE [--seconds N]

shows one page of tests/e2e/pages at the production origin and prints what it reports: a
help for writing pages, not a test.
"""

import argparse
import os
import shutil
import subprocess
import sys
from pathlib import Path

# No bytecode caches in the source tree.
sys.dont_write_bytecode = True
HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

INSIDE_MARKER = "TARVELO_E2E_IN_VIRTUAL_DISPLAY"
TIME_LIMIT_SECONDS = 200
from e2e_harness import NO_DISPLAY_STATUS  # noqa: E402 (after the path is set)


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--production-port", type=int, default=8443)
    parser.add_argument("--staging-port", type=int, default=8444)
    parser.add_argument("--work-dir", default=None)
    parser.add_argument("--fixed-entropy", default=None,
                        help="preload library that fixes the invoke key (fixed_entropy.cpp)")
    parser.add_argument("--session-manager", default=None,
                        help="the desktop session manager the session_end scenario starts (fake_session_manager.cpp)")
    parser.add_argument("--redirect-scheme", default=None, help="the program's sign-in redirect scheme")
    parser.add_argument("--bundle-type", default=None,
                        help="the package type the program should report (none for a plain build)")
    parser.add_argument("--page", default=None, help="probe: the page to show")
    parser.add_argument("--seconds", type=float, default=10, help="probe: how long to listen")
    parser.add_argument("--time-limit", type=int, default=TIME_LIMIT_SECONDS,
                        help="seconds the whole run may take (the soak scenario needs more)")
    parser.add_argument("scenario")
    return parser.parse_args()


def run_in_virtual_display(arguments):
    for needed in (arguments.program, arguments.cert, arguments.key):
        if not Path(needed).exists():
            print(f"{needed} is missing: configure and build the engine preset first "
                  "(cmake --preset engine && cmake --build --preset engine)", file=sys.stderr)
            return 2
    work_dir = Path(arguments.work_dir or HERE.parent.parent / "build-engine" / "e2e" / arguments.scenario)
    shutil.rmtree(work_dir, ignore_errors=True)
    home = work_dir / "home"
    home.mkdir(parents=True)
    env = dict(os.environ)
    for variable in ("HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"):
        env[variable] = str(home)
    env[INSIDE_MARKER] = str(work_dir)
    # A display of the run's own: the harness types keys and takes screenshots, which
    # must not reach a display someone is using.
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    command = ["timeout", "--kill-after=10", str(arguments.time_limit),
               "xvfb-run", "-a", "-s", "-screen 0 1600x1000x24",
               "dbus-run-session", "--", sys.executable, str(Path(__file__).resolve()), *sys.argv[1:]]
    for _attempt in range(3):
        status = subprocess.run(command, env=env, stdin=subprocess.DEVNULL).returncode
        if status != NO_DISPLAY_STATUS:
            break
        print("the virtual display did not answer; trying again with a new one", file=sys.stderr)
    if status == 124:
        print(f"the scenario did not finish within {arguments.time_limit} s", file=sys.stderr)
        return 1
    return status


def main():
    arguments = parse_arguments()
    if INSIDE_MARKER not in os.environ:
        return run_in_virtual_display(arguments)
    probe = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True)
    if probe.returncode != 0:
        return NO_DISPLAY_STATUS
    import e2e_scenarios
    return e2e_scenarios.run(arguments, Path(os.environ[INSIDE_MARKER]))


if __name__ == "__main__":
    sys.exit(main())
