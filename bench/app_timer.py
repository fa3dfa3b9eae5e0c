#!/usr/bin/env python3
"""Runs `drenlowe --headless` once and times it from its own log.

  app_timer.py --app BIN --data-dir DIR --items N --mode MODE [--timeout S] [--device WxH]
               [--script FILE]

Every stdout line is stamped with a monotonic clock as it arrives. Modes:
  cold    listing arrived (first line of the listing dump) -> the N-th tile picture stored
          (an "event.response.fullPath:" line naming imagebackground<k>.png), plus the time to the
          last of all downloads, featured pictures included
  warm    listing arrived -> every tile's picture on screen ("Es igual..." must come first)
  idle    CPU seconds (utime + stime from /proc/<pid>/stat) over 10 s once the dashboard is ready
  memory  peak resident memory (VmHWM) once the dashboard is ready
  scroll  drags the list up and down with a script once the cache hit is in; reads the frame
          times from a "frame stats:" line when the app writes one (script command
          `frame-stats`, --frame-stats), else only the CPU seconds spent while dragging
The app's environment (DRENLOWE_*) is taken from ours. Prints one JSON object on stdout; a
figure that cannot be taken has "error" set and says why. The app is stopped (by its pid) at the
end of every mode.
"""
import argparse
import json
import os
import queue
import re
import signal
import subprocess
import sys
import threading
import time

DUMP_START = re.compile(r"^0x[0-9a-f]+ \{$")
CACHE_HIT = "Es igual, no descargar nada"
DOWNLOAD = "Es diferente, vaciar y descargar"
FULL_PATH = re.compile(r"^event\.response\.fullPath: \t(.*)$")
TILE_FILE = re.compile(r"imagebackground(\d+)\.png$")
# The app's line for "every tile's picture has been drawn"; until it writes one, warm-shop
# figures are reported as unavailable.
SHOWN = re.compile(os.environ.get("DRN_BENCH_SHOWN_MARKER", r"^Tile pictures on screen: (\d+)$"))
# Without that line, idle and memory wait this long after the cache hit for decoding to end.
SETTLE_S = 5.0
# How long after the cache hit the on-screen line may take before the run counts as failed.
SHOWN_WAIT_S = 30.0
# Without that line, the warm shop ends when the app goes quiet: less than QUIET_CPU_S of CPU over
# QUIET_S (decoding is what keeps it busy after the hit). A proxy, and reported as one.
QUIET_S, QUIET_CPU_S = 0.4, 0.03
IDLE_WINDOW_S = 10.0
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
FRAME_STATS = re.compile(r"^frame stats: frames=(\d+) mean_ms=([\d.]+) p99_ms=([\d.]+)$")
DRAGS, DRAG_MS = 8, 400
SCROLL_SETTLE_MS = 3000


def scroll_script(path, frame_stats):
    """Cache hit, a pause for the pictures, then flicks up and down the list (content units)."""
    steps = ["until-log %s 60000" % CACHE_HIT, "wait %d" % SCROLL_SETTLE_MS]
    if frame_stats:
        steps.append("frame-stats")
    for k in range(DRAGS):
        steps.append("drag 160 420 160 80 %d" % DRAG_MS if k % 2 == 0 else
                     "drag 160 80 160 420 %d" % DRAG_MS)
    if frame_stats:
        steps.append("frame-stats")
    steps += ["wait 500", "quit"]
    with open(path, "w") as f:
        f.write("\n".join(steps) + "\n")


def seed_consent(data_dir):
    """The ad-consent choice a user makes at the first launch, so the dashboard opens directly."""
    documents = os.path.join(data_dir, "documents")
    prefs = os.path.join(documents, "preferences.txt")
    if not os.path.exists(prefs):
        os.makedirs(documents, exist_ok=True)
        with open(prefs, "w") as f:
            f.write("app\tmyString\ttrue\n")


class CpuTrace(threading.Thread):
    """Samples the app's CPU seconds every few milliseconds, for the quiet-point proxy."""

    def __init__(self, app):
        super().__init__(daemon=True)
        self.app, self.samples, self.running = app, [], True

    def run(self):
        while self.running:
            try:
                self.samples.append((time.monotonic(), self.app.cpu_seconds()))
            except (OSError, IndexError):
                return
            time.sleep(0.005)

    def quiet_since(self, after):
        """The last moment after `after` at which the app was still busy, once it has been quiet
        for QUIET_S since (less than QUIET_CPU_S of CPU); None while it is not quiet yet."""
        pts = [p for p in self.samples if p[0] >= after]
        if not pts or pts[-1][0] - pts[0][0] < QUIET_S:
            return None
        for i in range(len(pts)):
            j = i
            while j < len(pts) and pts[j][0] - pts[i][0] < QUIET_S:
                j += 1
            if j == len(pts):
                return None
            if pts[j][1] - pts[i][1] < QUIET_CPU_S:
                # Busy until the last CPU tick before the quiet window.
                k = i
                while k > 0 and pts[k - 1][1] == pts[i][1]:
                    k -= 1
                return pts[k][0]
        return None


class App:
    def __init__(self, args):
        seed_consent(args.data_dir)
        cmd = [args.app, "--headless", "--device", args.device, "--data-dir", args.data_dir]
        if args.script:
            cmd += ["--script", args.script]
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     stdin=subprocess.DEVNULL, bufsize=1 << 16)
        self.lines = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.put((time.monotonic(), raw.decode("utf-8", "replace").rstrip("\n")))
        self.lines.put((time.monotonic(), None))

    def next_line(self, deadline):
        """(time, line) of the next line; line None at end of output, or ("timeout") when the
        deadline passes first."""
        left = deadline - time.monotonic()
        if left <= 0:
            return time.monotonic(), "timeout"
        try:
            return self.lines.get(timeout=left)
        except queue.Empty:
            return time.monotonic(), "timeout"

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.proc.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime, stime

    def peak_rss_kib(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return None

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(3)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def watch(app, args):
    """Follows the log until the dashboard is complete for the mode; returns the marks seen."""
    marks = {"tiles": set(), "downloads": 0}
    deadline = time.monotonic() + args.timeout
    trace = None
    while True:
        if trace:
            # Poll the log briefly so the quiet point is noticed between lines.
            t, line = app.next_line(min(deadline, time.monotonic() + 0.05))
            if line == "timeout" and time.monotonic() < deadline:
                quiet = trace.quiet_since(marks["hit"])
                if quiet is not None and "quiet" not in marks:
                    marks["quiet"] = quiet
                    deadline = min(deadline, time.monotonic() + 1.0)  # a late on-screen line
                continue
            if line == "timeout" and "quiet" in marks:
                trace.running = False
                return marks
        else:
            t, line = app.next_line(deadline)
        if line == "timeout" and args.mode in ("idle", "memory") and "hit" in marks:
            marks["settled"] = True  # no on-screen line: the settle time after the hit is over
            return marks
        if line == "timeout":
            marks["error"] = "timed out after %gs" % (
                SHOWN_WAIT_S if "hit" in marks and args.mode == "warm" else args.timeout)
            return marks
        if line is None:
            marks["error"] = "the app exited (code %s)" % app.proc.poll()
            return marks
        if "listing" not in marks and DUMP_START.match(line):
            marks["listing"] = t
        elif line == CACHE_HIT:
            marks["hit"] = t
            if args.mode == "warm":
                deadline = min(deadline, t + SHOWN_WAIT_S)
                trace = CpuTrace(app)
                trace.start()
            elif args.mode in ("idle", "memory"):
                deadline = min(deadline, t + SETTLE_S)
        elif line == DOWNLOAD:
            marks["download"] = t
        elif (m := FULL_PATH.match(line)) and m.group(1):
            marks["downloads"] += 1
            marks["last_download"] = t
            if (tile := TILE_FILE.search(m.group(1))):
                marks["tiles"].add(int(tile.group(1)))
                if len(marks["tiles"]) == args.items:
                    marks["last_tile"] = t
        elif SHOWN.match(line):
            marks["shown"] = t
        elif (m := FRAME_STATS.match(line)):
            marks["frame_stats"] = [int(m.group(1)), float(m.group(2)), float(m.group(3))]
        if args.mode == "scroll" and "hit" in marks and "drag_cpu" not in marks:
            # The drags start SCROLL_SETTLE_MS after the hit; CPU is read around them.
            time.sleep(SCROLL_SETTLE_MS / 1000 + 0.05)
            before = app.cpu_seconds()
            time.sleep(DRAGS * DRAG_MS / 1000)
            marks["drag_cpu"] = app.cpu_seconds() - before
        if args.mode == "scroll" and "drag_cpu" in marks and (
                "frame_stats" in marks or not args.frame_stats):
            return marks
        if args.mode == "cold" and "last_tile" in marks and marks["downloads"] >= 2 * args.items:
            return marks
        if args.mode == "cold" and "hit" in marks:
            marks["error"] = "cache hit on a fresh data dir"
            return marks
        if args.mode != "cold" and "download" in marks and args.items > 0:
            marks["error"] = "no cache hit: the data dir was not prepared"
            return marks
        if args.mode == "warm" and "shown" in marks:
            return marks
        if args.mode in ("idle", "memory"):
            if args.items == 0 and "listing" in marks:
                return marks
            if "shown" in marks:
                return marks


def run(args):
    if args.mode == "scroll":
        args.script = os.path.join(os.path.dirname(os.path.abspath(args.data_dir)),
                                   os.path.basename(args.data_dir) + "-scroll.txt")
        scroll_script(args.script, args.frame_stats)
    app = App(args)
    try:
        marks = watch(app, args)
        result = {"mode": args.mode, "items": args.items}
        if "error" in marks and args.mode == "cold" and "last_tile" in marks:
            marks.pop("error")  # some featured pictures missing: the tiles are what is timed
        if "error" in marks:
            if args.mode == "warm" and "hit" in marks:
                marks["error"] = "no 'every tile on screen' line in the log (" + marks["error"] + ")"
            result["error"] = marks["error"]
            return result
        if "listing" not in marks:
            result["error"] = "no listing dump in the log"
            return result
        if args.mode == "cold":
            result["seconds"] = marks["last_tile"] - marks["listing"]
            result["all_downloads_seconds"] = marks["last_download"] - marks["listing"]
        elif args.mode == "warm":
            if "shown" in marks:
                result["seconds"] = marks["shown"] - marks["listing"]
            else:
                result["seconds"] = marks["quiet"] - marks["listing"]
                result["note"] = "end = the app's CPU went quiet (no on-screen line): a proxy"
        elif args.mode == "scroll":
            result["drag_cpu_seconds"] = marks["drag_cpu"]
            result["drag_frames_at_60fps"] = DRAGS * DRAG_MS * 60 // 1000
            if "frame_stats" in marks:
                result["frames"], result["mean_ms"], result["p99_ms"] = marks["frame_stats"]
        else:
            if "shown" not in marks:
                result["note"] = "ready = cache hit + %gs (no on-screen line)" % SETTLE_S
            time.sleep(1.0)
            if args.mode == "idle":
                before, t0 = app.cpu_seconds(), time.monotonic()
                time.sleep(IDLE_WINDOW_S)
                result["cpu_seconds"] = app.cpu_seconds() - before
                result["wall_seconds"] = time.monotonic() - t0
            else:
                result["vmhwm_kib"] = app.peak_rss_kib()
            if app.proc.poll() is not None:
                result["error"] = "the app exited while measured"
        return result
    finally:
        app.stop()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("--app", required=True)
    ap.add_argument("--data-dir", required=True)
    ap.add_argument("--items", type=int, required=True)
    ap.add_argument("--mode", choices=["cold", "warm", "idle", "memory", "scroll"], required=True)
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("--device", default="1080x2340")
    ap.add_argument("--script")
    ap.add_argument("--frame-stats", action="store_true",
                    help="scroll: ask for frame times with the script command frame-stats")
    args = ap.parse_args()
    print(json.dumps(run(args)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
