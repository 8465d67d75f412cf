#!/usr/bin/env python3
"""Page-level benchmarks of the real program (engine build) against bare GTK + WebKitGTK
programs measured in the same run (see bench/README.md).

    bench/page/run_page_bench.py [--build-dir build-engine] [--runs 5] [--only startup|roundtrip|windowquery|channels|profile]

Start-up: from exec to the page's first script (the page reports its wall-clock time,
the driver knows when it started the process), and peak memory: the UI process's own
peak (VmHWM) and the sampled peak of the whole process tree (UI, web, network and sandbox
helper processes), for `tarvelo` and for `bare_webview` showing the same page from the
same local HTTPS server. Round trips: calls per second of the echo command with a 16-byte
and a 1 MiB payload, one at a time and 16 in flight, over the fetch transport and the
message transport, against `bare_ipc`, which answers the same page-side requests with no
bridge at all. Medians of the runs; the two programs alternate within a run. Window
queries: calls per second of `plugin:window|inner_size` (a query answered on the main
thread) against `plugin:test|echo` with an empty object (answered on a worker), one at a
time and 16 in flight, measured by the same page of the real program. Channels: messages per second that a command streams to the page through
a reply channel (32 bytes of JSON, 1 MiB of JSON, 1 MiB of raw bytes, the large ones
fetched by the page), against `bare_ipc` evaluating the same kind of scripts and
answering the same kind of fetches. Medians of the runs; the two programs alternate
within a run.

Runs inside its own virtual X server and session bus, like the end-to-end tests.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
# No bytecode caches in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import e2e_harness as h  # noqa: E402  (found through the path above)

INSIDE_MARKER = "TARVELO_PAGE_BENCH_IN_VIRTUAL_DISPLAY"
PORT = 8443


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", default=str(ROOT / "build-engine"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", choices=["startup", "roundtrip", "windowquery", "channels", "profile"])
    return parser.parse_args()


# --- memory ----------------------------------------------------------------------------------

def status_fields(pid):
    fields = {}
    try:
        with open(f"/proc/{pid}/status", encoding="utf-8") as status:
            for line in status:
                name, _, value = line.partition(":")
                if name in ("VmRSS", "VmHWM"):
                    fields[name] = int(value.split()[0])  # kB
    except OSError:
        pass
    return fields


def descendants(root):
    """The pids of `root` and every process below it."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8") as stat:
                text = stat.read()
        except OSError:
            continue
        parent = int(text[text.rfind(")") + 2:].split()[1])
        children.setdefault(parent, []).append(int(entry))
    found, queue = [], [root]
    while queue:
        pid = queue.pop()
        found.append(pid)
        queue.extend(children.get(pid, []))
    return found


class MemorySampler:
    """Samples the RSS of a process and of its whole tree every 20 ms."""

    def __init__(self, pid):
        self.pid = pid
        self.ui_peak_kb = 0
        self.tree_peak_kb = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while not self._stop.is_set():
            self.sample()
            time.sleep(0.02)

    def sample(self):
        ui = status_fields(self.pid)
        self.ui_peak_kb = max(self.ui_peak_kb, ui.get("VmHWM", 0), ui.get("VmRSS", 0))
        tree = sum(status_fields(pid).get("VmRSS", 0) for pid in descendants(self.pid))
        self.tree_peak_kb = max(self.tree_peak_kb, tree)

    def stop(self):
        self.sample()
        self._stop.set()
        self._thread.join()


# --- runs ------------------------------------------------------------------------------------

def start(command, log_path):
    log = open(log_path, "ab")
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
    return process, log


def finish(process, log, timeout=30):
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    log.close()


def startup_once(server, reports, command, work_dir):
    """(ms from exec to the first script, UI peak MiB, tree peak MiB) of one launch."""
    server.entry_page = "startup.html"
    reports.clear()
    started_at = time.time()
    process, log = start(command, work_dir / "startup.log")
    sampler = MemorySampler(process.pid)
    try:
        first = reports.wait("first-script", 60)
        # The same second after the first script for both, so that load and first paint
        # count in the memory peaks.
        time.sleep(1.0)
    finally:
        sampler.stop()
        process.terminate()
        finish(process, log)
    return first["at"] - started_at * 1000, sampler.ui_peak_kb / 1024, sampler.tree_peak_kb / 1024


def roundtrip_once(server, reports, command, names, work_dir, entry_page="roundtrip.html"):
    server.entry_page = entry_page
    reports.clear()
    process, log = start(command, work_dir / "roundtrip.log")
    try:
        results = [reports.wait(name, 180) for name in names]
    finally:
        process.terminate()
        finish(process, log)
    for result in results:
        if "error" in result:
            raise h.HarnessError(result["error"])
    return results


def median(values):
    return statistics.median(values) if values else float("nan")


def run_benchmarks(arguments, work_dir):
    build = Path(arguments.build_dir).resolve()
    program = build / "src" / "tarvelo"
    bare_webview = build / "bench" / "page" / "bare_webview"
    bare_ipc = build / "bench" / "page" / "bare_ipc"
    cert = build / "test-server" / "cert.pem"
    key = build / "test-server" / "key.pem"
    for needed in (program, bare_webview, bare_ipc, cert, key):
        if not needed.exists():
            print(f"missing {needed}: configure and build the engine preset first "
                  "(see bench/README.md)", file=sys.stderr)
            return 2

    reports = h.Reports()
    server = h.PageServer(PORT, HERE / "pages", reports, "startup.html", cert=str(cert), key=str(key),
                          log_path=work_dir / "server.log")
    origin = f"https://127.0.0.1:{PORT}"
    with server:
        if arguments.only in (None, "startup"):
            measured = {"bare_webview": [], "tarvelo": []}
            commands = {"bare_webview": [str(bare_webview), f"{origin}/startup.html", str(cert), "127.0.0.1"],
                        "tarvelo": [str(program)]}
            # One launch of each first, not counted: the first launch after a build reads
            # everything from disk.
            for command in commands.values():
                startup_once(server, reports, command, work_dir)
            for run in range(arguments.runs):
                for name, command in commands.items():
                    measured[name].append(startup_once(server, reports, command, work_dir))
                print(f"start-up run {run + 1}/{arguments.runs} done", flush=True)
            print()
            print(f"Start-up (medians of {arguments.runs} runs)")
            print(f"{'':28}{'bare_webview':>14}{'tarvelo':>14}{'ratio':>9}")
            for index, label in enumerate(["exec to first script (ms)", "UI process peak RSS (MiB)",
                                           "process tree peak RSS (MiB)"]):
                bare = median([sample[index] for sample in measured["bare_webview"]])
                real = median([sample[index] for sample in measured["tarvelo"]])
                print(f"{label:28}{bare:14.1f}{real:14.1f}{real / bare:8.2f}x")
            print()

        if arguments.only in (None, "roundtrip"):
            floor = {"fetch": {}, "message": {}}
            real = {"fetch": {}, "message": {}}
            for run in range(arguments.runs):
                [bare] = roundtrip_once(server, reports, [str(bare_ipc), f"{origin}/?target=bare", str(cert), "127.0.0.1"],
                                        ["roundtrip-bare"], work_dir)
                by_fetch, by_message = roundtrip_once(server, reports, [str(program)],
                                                      ["roundtrip-fetch", "roundtrip-message"], work_dir)
                for transport, bare_results, real_results in (("fetch", bare["fetch"], by_fetch),
                                                               ("message", bare["message"], by_message)):
                    for case, rate in bare_results.items():
                        floor[transport].setdefault(case, []).append(rate)
                    for case, rate in real_results.items():
                        real[transport].setdefault(case, []).append(rate)
                print(f"round-trip run {run + 1}/{arguments.runs} done", flush=True)
            print()
            print(f"Round trips per second, echo (medians of {arguments.runs} runs; ratio = tarvelo / floor)")
            print(f"{'transport':10}{'case':22}{'floor (bare_ipc)':>18}{'tarvelo':>12}{'ratio':>9}")
            for transport in ("fetch", "message"):
                for case in floor[transport]:
                    bare_rate = median(floor[transport][case])
                    real_rate = median(real[transport][case])
                    print(f"{transport:10}{case:22}{bare_rate:18.1f}{real_rate:12.1f}{real_rate / bare_rate:8.2f}x")
            print()

        if arguments.only in (None, "windowquery"):
            rates = {"inner_size": {}, "echo": {}}
            for run in range(arguments.runs):
                [result] = roundtrip_once(server, reports, [str(program)], ["windowquery"], work_dir,
                                          entry_page="windowquery.html")
                for command, cases in result.items():
                    for case, rate in cases.items():
                        rates[command].setdefault(case, []).append(rate)
                print(f"window-query run {run + 1}/{arguments.runs} done", flush=True)
            print()
            print(f"Window query per second (medians of {arguments.runs} runs; ratio = inner_size / echo)")
            print(f"{'case':22}{'echo':>12}{'inner_size':>14}{'ratio':>9}")
            for case in rates["echo"]:
                echo_rate = median(rates["echo"][case])
                query_rate = median(rates["inner_size"][case])
                print(f"{case:22}{echo_rate:12.1f}{query_rate:14.1f}{query_rate / echo_rate:8.2f}x")

        if arguments.only == "profile":
            # Not a comparison: where a call's time goes on the page's side (pages/profile.*).
            samples = {}
            for run in range(arguments.runs):
                results = roundtrip_once(server, reports, [str(program)], ["profile-fetch", "profile-message"],
                                         work_dir, entry_page="profile.html")
                for transport, result in zip(("fetch", "message"), results):
                    for slice_name, value in result.items():
                        samples.setdefault((transport, slice_name), []).append(value)
                print(f"profile run {run + 1}/{arguments.runs} done", flush=True)
            print()
            print(f"Page-side time of a call (medians of {arguments.runs} runs, ms)")
            for (transport, slice_name), values in samples.items():
                print(f"{transport:10}{slice_name:56}{median(values):10.3f}")
            return 0

        if arguments.only in (None, "channels"):
            floor, real = {}, {}
            for run in range(arguments.runs):
                [bare] = roundtrip_once(server, reports, [str(bare_ipc), f"{origin}/channels.html", str(cert), "127.0.0.1"],
                                        ["channels-bare"], work_dir, entry_page="channels.html")
                [ours] = roundtrip_once(server, reports, [str(program)], ["channels-tarvelo"], work_dir,
                                        entry_page="channels.html")
                for case, rate in bare.items():
                    floor.setdefault(case, []).append(rate)
                for case, rate in ours.items():
                    real.setdefault(case, []).append(rate)
                print(f"channel run {run + 1}/{arguments.runs} done", flush=True)
            print()
            print(f"Channel messages per second (medians of {arguments.runs} runs; ratio = tarvelo / floor)")
            print(f"{'case':22}{'floor (bare_ipc)':>18}{'tarvelo':>12}{'ratio':>9}")
            for case in floor:
                bare_rate = median(floor[case])
                real_rate = median(real[case])
                print(f"{case:22}{bare_rate:18.1f}{real_rate:12.1f}{real_rate / bare_rate:8.2f}x")
    return 0


def main():
    arguments = parse_arguments()
    if INSIDE_MARKER not in os.environ:
        work_dir = Path(arguments.build_dir).resolve() / "page-bench"
        shutil.rmtree(work_dir, ignore_errors=True)
        home = work_dir / "home"
        home.mkdir(parents=True)
        env = dict(os.environ)
        for variable in ("HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"):
            env[variable] = str(home)
        env[INSIDE_MARKER] = str(work_dir)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        command = ["xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", "dbus-run-session", "--",
                   sys.executable, str(Path(__file__).resolve()), *sys.argv[1:]]
        return subprocess.run(command, env=env, stdin=subprocess.DEVNULL).returncode
    try:
        return run_benchmarks(arguments, Path(os.environ[INSIDE_MARKER]))
    except h.HarnessError as error:
        print(f"benchmark failed: {error}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
