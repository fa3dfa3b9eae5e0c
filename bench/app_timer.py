#!/usr/bin/env python3
"""Runs `drenlowe --headless` once and times it from its own log.

  app_timer.py --app BIN --data-dir DIR --items N --mode MODE [--timeout S] [--device WxH]
               [--script FILE] [--no-featured]

Every line of the app's stdout and stderr is stamped with a monotonic clock as it arrives. Apart
from cold, the modes play a script (written beside the data dir) whose `until-drawn` step prints
"script: drawn at ..." once nothing is pending and the last frame shows it all. Modes:
  cold    listing arrived (first line of the listing dump) -> the N-th tile picture stored
          (an "event.response.fullPath:" line naming imagebackground<k>.png), plus the time to the
          last of all downloads, featured pictures included (--no-featured: a listing without)
  warm    listing arrived -> "script: drawn at" after the cache hit ("Es igual...")
  idle    CPU seconds (utime + stime from /proc/<pid>/stat) over 10 s once drawn
  memory  peak resident memory (VmHWM) once drawn (the empty shop: once its listing arrived),
          and the launch until drawn ("drawn at <ms>", counted by the app from its start)
  scroll  once drawn, drags the list up and down; the frame times are the script's second
          `frame-stats` line ("script: frames=..."), the one covering the drags, and the CPU
          seconds spent while dragging come along
  fling   once drawn, FLING_DRAGS drags down the list at FLING_SPEED units a second, then a wait
          for whatever the list does on release; the second `frame-stats` line brings the frames
          and, when the app counts them, `placeholder_frames=<n>` (frames in which a picture in
          view has its file on disk but no pixels yet)
  coast   once drawn and settled, one flick (COAST_FLICK); the third `frame-stats` line brings the
          frames drawn in the COAST_MS after it
The app's environment (DRENLOWE_*) is taken from ours. Prints one JSON object on stdout; a
figure that cannot be taken has "error" set and says why. The app is stopped (by its pid) at the
end of every mode.
"""
import argparse
import collections
import fcntl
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
DRAWN = re.compile(r"^script: drawn at (\d+) ms$")
SCRIPT_FAILED = re.compile(r"^script line \d+: ")
# How long after the cache hit the app may take to have everything drawn.
DRAWN_WAIT_MS = 30000
IDLE_WINDOW_S = 10.0
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
F_SETPIPE_SZ = getattr(fcntl, "F_SETPIPE_SZ", 1031)
PIPE_BYTES = 1 << 20  # Linux's default /proc/sys/fs/pipe-max-size
# Fields after the first three are read by name (placeholder_frames=<n>, when the app gives it).
FRAME_STATS = re.compile(r"^script: frames=(\d+) mean_ms=([\d.]+) p99_ms=([\d.]+)(.*)$")
PLACEHOLDER_FRAMES = re.compile(r"\bplaceholder_frames=(\d+)\b")
DRAGS, DRAG_MS = 8, 400
# The fling: 360 units (from y 440 to 80, inside the list) in 120 ms is 3,000 units a second.
# Sixty of them, one after the other, move the list about 21,600 units (some 66 tiles) down when
# nothing carries it further on release, in about 7 s.
FLING_SPEED = 3000
FLING_FROM, FLING_TO = 440, 80
FLING_DRAG_MS = (FLING_FROM - FLING_TO) * 1000 // FLING_SPEED
FLING_DRAGS = 60
FLING_SETTLE_MS = 1500
# A flick up the list, 300 units in 80 ms, and how long its coast is watched.
COAST_FLICK = "drag 160 450 160 150 80"
COAST_MS = 1000


def write_script(path, mode):
    """Cache hit, everything drawn, then what the mode needs: nothing more (warm), a long wait
    while measured (idle, memory), or flicks up and down the list between two frame-stats."""
    steps = ["until-log %s 60000" % CACHE_HIT, "until-drawn %d" % DRAWN_WAIT_MS]
    if mode == "scroll":
        steps.append("frame-stats")  # the frames so far, so the next one covers the drags alone
        for k in range(DRAGS):
            steps.append("drag 160 420 160 80 %d" % DRAG_MS if k % 2 == 0 else
                         "drag 160 80 160 420 %d" % DRAG_MS)
        steps += ["frame-stats", "wait 500", "quit"]
    elif mode == "fling":
        steps.append("frame-stats")
        steps += ["drag 160 %d 160 %d %d" % (FLING_FROM, FLING_TO, FLING_DRAG_MS)] * FLING_DRAGS
        steps += ["wait %d" % FLING_SETTLE_MS, "frame-stats", "quit"]
    elif mode == "coast":
        # The frames of the flick itself are left to the second line.
        steps += ["wait 1000", "frame-stats", COAST_FLICK, "frame-stats", "wait %d" % COAST_MS,
                  "frame-stats", "quit"]
    elif mode == "warm":
        steps.append("quit")
    else:
        steps.append("wait 3600000")  # stopped by its pid once measured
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


class App:
    def __init__(self, args):
        seed_consent(args.data_dir)
        cmd = [args.app, "--headless", "--device", args.device, "--data-dir", args.data_dir]
        if args.script:
            cmd += ["--script", args.script]
        # The script's timing lines come on stderr, so both streams are read as one.
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL, bufsize=0)
        # Room in the pipe for the whole listing dump, so the app's writes never wait on this
        # reader however the machine schedules it (Linux; elsewhere the default pipe).
        try:
            fcntl.fcntl(self.proc.stdout.fileno(), F_SETPIPE_SZ, PIPE_BYTES)
        except OSError:
            pass
        self.chunks = queue.Queue()
        self.pending = collections.deque()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        """Drains the pipe in whole reads, each stamped when it arrived. A reader that handled
        the output line by line (the listing's dump alone is thousands of lines) would fill the
        pipe and hold the app up on its writes: the figures would time this script."""
        fd = self.proc.stdout.fileno()
        partial = b""
        while True:
            data = os.read(fd, 1 << 20)
            t = time.monotonic()
            if not data:
                break
            lines = (partial + data).split(b"\n")
            partial = lines.pop()
            self.chunks.put((t, lines))
        self.chunks.put((time.monotonic(), [partial] if partial else []))
        self.chunks.put((time.monotonic(), None))

    def next_line(self, deadline):
        """(time, line) of the next line; line None at end of output, or ("timeout") when the
        deadline passes first."""
        while not self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                return time.monotonic(), "timeout"
            try:
                t, lines = self.chunks.get(timeout=left)
            except queue.Empty:
                return time.monotonic(), "timeout"
            if lines is None:
                return t, None
            self.pending.extend((t, raw) for raw in lines)
        t, raw = self.pending.popleft()
        return t, raw.decode("utf-8", "replace")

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
    marks = {"tiles": set(), "downloads": 0, "frame_stats": []}
    deadline = time.monotonic() + args.timeout
    while True:
        t, line = app.next_line(deadline)
        if line == "timeout":
            marks["error"] = "timed out after %gs" % args.timeout
            return marks
        if line is None:
            marks["error"] = "the app exited (code %s)" % app.proc.poll()
            return marks
        if line.startswith(" "):
            continue  # the inside of a dump: none of the marks below
        if "listing" not in marks and DUMP_START.match(line):
            marks["listing"] = t
        elif line == CACHE_HIT:
            marks["hit"] = t
        elif line == DOWNLOAD:
            marks["download"] = t
        elif (m := FULL_PATH.match(line)) and m.group(1):
            marks["downloads"] += 1
            marks["last_download"] = t
            if (tile := TILE_FILE.search(m.group(1))):
                marks["tiles"].add(int(tile.group(1)))
                if len(marks["tiles"]) == args.items:
                    marks["last_tile"] = t
        elif (m := DRAWN.match(line)):
            marks["drawn"] = t
            marks["drawn_ms"] = int(m.group(1))
            if args.mode == "scroll":
                # The drags start now; CPU is read around them.
                before = app.cpu_seconds()
                time.sleep(DRAGS * DRAG_MS / 1000)
                marks["drag_cpu"] = app.cpu_seconds() - before
        elif (m := FRAME_STATS.match(line)):
            placeholders = PLACEHOLDER_FRAMES.search(m.group(4))
            marks["frame_stats"].append([int(m.group(1)), float(m.group(2)), float(m.group(3)),
                                         int(placeholders.group(1)) if placeholders else None])
        elif SCRIPT_FAILED.match(line):
            marks["error"] = line
            return marks
        if args.mode in ("scroll", "fling") and len(marks["frame_stats"]) == 2:
            return marks
        if args.mode == "coast" and len(marks["frame_stats"]) == 3:
            return marks
        expected_downloads = args.items if args.no_featured else 2 * args.items
        if args.mode == "cold" and "last_tile" in marks and marks["downloads"] >= expected_downloads:
            return marks
        if args.mode == "cold" and "hit" in marks:
            marks["error"] = "cache hit on a fresh data dir"
            return marks
        if args.mode != "cold" and "download" in marks and args.items > 0:
            marks["error"] = "no cache hit: the data dir was not prepared"
            return marks
        if args.mode in ("warm", "idle", "memory") and "drawn" in marks:
            return marks
        if args.mode == "memory" and args.items == 0 and "listing" in marks:
            return marks


def run(args):
    if args.mode != "cold" and not args.script and args.items > 0:
        args.script = os.path.join(os.path.dirname(os.path.abspath(args.data_dir)),
                                   "%s-%s.txt" % (os.path.basename(args.data_dir), args.mode))
        write_script(args.script, args.mode)
    app = App(args)
    try:
        marks = watch(app, args)
        result = {"mode": args.mode, "items": args.items}
        if "error" in marks and args.mode == "cold" and "last_tile" in marks:
            marks.pop("error")  # some featured pictures missing: the tiles are what is timed
        if "error" in marks:
            result["error"] = marks["error"]
            return result
        if "listing" not in marks:
            result["error"] = "no listing dump in the log"
            return result
        if args.mode == "cold":
            result["seconds"] = marks["last_tile"] - marks["listing"]
            result["all_downloads_seconds"] = marks["last_download"] - marks["listing"]
        elif args.mode == "warm":
            result["seconds"] = marks["drawn"] - marks["listing"]
        elif args.mode == "scroll":
            result["drag_cpu_seconds"] = marks["drag_cpu"]
            result["drag_frames_at_60fps"] = DRAGS * DRAG_MS * 60 // 1000
            result["frames"], result["mean_ms"], result["p99_ms"], _ = marks["frame_stats"][1]
        elif args.mode == "coast":
            result["frames"] = marks["frame_stats"][2][0]
            result["coast_ms"] = COAST_MS
        elif args.mode == "fling":
            result["frames"], result["mean_ms"], result["p99_ms"], placeholders = \
                marks["frame_stats"][1]
            if placeholders is not None:
                result["placeholder_frames"] = placeholders
        else:
            time.sleep(1.0)
            if args.mode == "idle":
                before, t0 = app.cpu_seconds(), time.monotonic()
                time.sleep(IDLE_WINDOW_S)
                result["cpu_seconds"] = app.cpu_seconds() - before
                result["wall_seconds"] = time.monotonic() - t0
            else:
                result["vmhwm_kib"] = app.peak_rss_kib()
                if "drawn_ms" in marks:
                    result["drawn_seconds"] = marks["drawn_ms"] / 1000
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
    ap.add_argument("--mode", choices=["cold", "warm", "idle", "memory", "scroll", "fling",
                                       "coast"],
                    required=True)
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("--device", default="1080x2340")
    ap.add_argument("--script", help="play this script instead of the mode's own")
    ap.add_argument("--no-featured", action="store_true",
                    help="the listing has no featured pictures (cold: tiles are all it downloads)")
    args = ap.parse_args()
    print(json.dumps(run(args)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
