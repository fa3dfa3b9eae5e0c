#!/usr/bin/env python3
"""The benchmark figures, app and anchor interleaved round by round, and their table.

Started by bench/run, which builds the programs and starts the servers; see bench/README.md.
"""
import argparse
import json
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

import export_figure
import listing_memory

HERE = os.path.dirname(os.path.abspath(__file__))
TIMER = os.path.join(HERE, "app_timer.py")
WIDTH, HEIGHT = 1080, 2340
VISIBLE_TILES = 4  # full-width squares on a 1080 x 2340 screen: at most four show at once
# The list on a 1080 x 2340 screen: 693.3 units of visible height less 160 for the header, the
# countdown and the banner; tiles are 320-unit squares 5 units apart.
LIST_HEIGHT = 320 * HEIGHT / WIDTH - 160
TILE_STEP = 325
# What the first screen shows: the tiles whose top lies inside the list (1 and 2).
FIRST_SCREEN_TILES = int(LIST_HEIGHT // TILE_STEP) + 1
# The pictures a display holding pixels only near the screen keeps at launch: one list height
# beyond each edge of the list (nothing above the first tile), so tiles 1 to 4.
MARGIN_TILES = int(2 * LIST_HEIGHT // TILE_STEP) + 1
SCROLL_FRAMES = 300
COAST_FPS = 60  # the headless frame rate: what a second of coasting should draw
LATENCY_TOUCHES = 120
LATENCY_LINE = re.compile(r"^latency .*p99_ms=([\d.]+) frame_ms=([\d.]+)", re.M)
AD_KEY = "a" * 48


class Figure:
    def __init__(self, name, label, unit, goal, goal_text):
        self.name, self.label, self.unit = name, label, unit
        self.goal, self.goal_text = goal, goal_text
        self.app, self.anchor = [], []
        self.why = None  # set when the app side cannot be measured
        self.anchor_why = None
        self.ratio_override = None
        self.notes = []

    def median(self, values):
        return statistics.median(values) if values else None

    def ratio(self):
        if self.ratio_override is not None:
            return self.ratio_override
        a, b = self.median(self.app), self.median(self.anchor)
        if a is None or not b:
            return None
        return a / b


def spread(values):
    """Half the range as a share of the median."""
    if len(values) < 2:
        return None
    m = statistics.median(values)
    return (max(values) - min(values)) / 2 / m if m else None


def fmt(value, unit):
    if value is None:
        return "n/a"
    if unit == "s":
        return "%.3f s" % value
    if unit == "ms":
        return "%.3f ms" % value
    if unit == "MiB":
        return "%.1f MiB" % (value / 1048576)
    return "%.4g" % value


class Bench:
    def __init__(self, args):
        self.args = args
        self.build = args.build
        with open(args.shops) as f:
            self.shops = json.load(f)
        # DRN_BENCH_APP runs the figures against another build of the app.
        self.app = os.environ.get("DRN_BENCH_APP") or os.path.join(self.build, "drenlowe")
        self.app_why = None
        if args.app_status != "built" and not os.environ.get("DRN_BENCH_APP"):
            self.app_why = "app " + args.app_status
        elif not os.access(self.app, os.X_OK):
            self.app_why = "no drenlowe binary"
        self.pictures = os.path.join(args.work, "pictures")
        self.prepared = {}

    # ---- whole-process runs of the app

    def env_for(self, shop):
        s = self.shops[shop]
        env = dict(os.environ)
        env.update({
            "DRENLOWE_SHOP_ORIGIN": s["origin"],
            "DRENLOWE_SHOP_TOKEN": self.args.token,
            "DRENLOWE_PRIVACY_URL": s["origin"] + "/p/politica-de-privacidad.html",
            "DRENLOWE_FAN_POLICY_URL": s["origin"] + "/site/en-US/fan-art-policy",
            "DRENLOWE_AD_KEY": AD_KEY,
            "DRENLOWE_CA_FILE": s["ca"],
        })
        return env

    def timer(self, shop, mode, data_dir, timeout=90, extra=()):
        cmd = [sys.executable, TIMER, "--app", self.app, "--data-dir", data_dir,
               "--items", str(self.shops[shop]["items"]), "--mode", mode,
               "--timeout", str(timeout), "--device", "%dx%d" % (WIDTH, HEIGHT)] + list(extra)
        if not self.shops[shop].get("featured", True):
            cmd.append("--no-featured")
        out = subprocess.run(cmd, env=self.env_for(shop), capture_output=True, text=True,
                             timeout=timeout + 40)
        try:
            return json.loads(out.stdout.strip().splitlines()[-1])
        except (IndexError, ValueError):
            return {"error": "timer failed: " + out.stderr.strip()[-200:]}

    def fresh_dir(self):
        return tempfile.mkdtemp(prefix="data-", dir=self.args.run_dir)

    def prepared_dir(self, shop):
        """A data dir whose cache holds every tile of `shop` (one build by download first)."""
        if shop not in self.prepared:
            d = self.fresh_dir()
            r = self.timer(shop, "cold", d, timeout=240)
            self.prepared[shop] = (d, r.get("error"))
        d, error = self.prepared[shop]
        if error:
            raise RuntimeError("preparing the cache failed: " + error)
        return d

    def scroll_run(self):
        """One scroll run: the app's frame times over the drags, and its CPU while dragging."""
        try:
            d = self.prepared_dir("steady200")
        except RuntimeError as e:
            return {"error": str(e)}
        return self.timer("steady200", "scroll", d, timeout=60)

    def coast_run(self):
        """One flick on the settled 200-item list: the frames drawn in the second after it."""
        try:
            d = self.prepared_dir("steady200")
        except RuntimeError as e:
            return {"error": str(e)}
        return self.timer("steady200", "coast", d, timeout=60)

    def latency_run(self):
        """Touches pushed from another thread onto the idle dashboard: their 99th percentile
        from the push to the end of the frame that shows them, and the frame interval."""
        d = self.prepared_dir("steady20")
        path = os.path.join(self.build, "bench", "bench_input_latency")
        # The program runs from bench/, away from the resources the app finds beside itself.
        env = dict(self.env_for("steady20"),
                   DRENLOWE_RESOURCES=os.path.join(self.build, "resources"))
        out = subprocess.run([path, "--data-dir", d, "--touches", str(LATENCY_TOUCHES)],
                             env=env, capture_output=True, text=True, timeout=180)
        m = LATENCY_LINE.search(out.stdout)
        if out.returncode != 0 or not m:
            raise RuntimeError("bench_input_latency failed: " + out.stderr.strip()[-200:])
        return float(m.group(1)), float(m.group(2))

    # ---- anchors

    def curl_cold(self):
        s = self.shops["cold200"]
        with open(os.path.join(self.args.run_dir, "shop-cold200", "listing.json")) as f:
            listing = json.load(f)
        urls = []
        for item in listing["data"]:
            images = item["item"]["images"]
            urls += [images["background"], images["fbackground"]]
        config = os.path.join(self.args.run_dir, "curl-urls.txt")
        with open(config, "w") as f:
            for u in urls:
                f.write('url = "%s"\noutput = "/dev/null"\n' % u)
        start = time.monotonic()
        out = subprocess.run(["curl", "-sS", "--fail", "--parallel", "--parallel-max", "400",
                              "--http2", "--cacert", self.shops["nginx"]["ca"], "-K", config],
                             capture_output=True, text=True, timeout=300)
        elapsed = time.monotonic() - start
        if out.returncode != 0:
            raise RuntimeError("curl failed: " + out.stderr.strip()[-200:])
        del s
        return elapsed

    def decode_anchor(self, items):
        """Seconds to decode the tile pictures of items 1..`items` on all cores."""
        files = [os.path.join(self.pictures, "tile%d.png" % n) for n in range(1, items + 1)]
        out = subprocess.run([os.path.join(self.build, "bench", "bench_decode_pictures")] + files,
                             capture_output=True, text=True, timeout=300)
        if out.returncode != 0:
            raise RuntimeError("decode anchor failed: " + out.stderr.strip())
        return float(out.stdout) / 1000

    def bare_frame(self):
        files = [os.path.join(self.pictures, "tile%d.png" % n)
                 for n in range(1, VISIBLE_TILES + 3)]
        out = subprocess.run([os.path.join(self.build, "bench", "bench_bare_frame"), str(WIDTH),
                              str(HEIGHT), str(SCROLL_FRAMES)] + files,
                             capture_output=True, text=True, timeout=300)
        if out.returncode != 0:
            raise RuntimeError("bare frame failed: " + out.stderr.strip())
        mean, p99 = (float(x) for x in out.stdout.split())
        return mean, p99

    def decode_once(self, which, listing):
        """Milliseconds of one listing decode in a fresh process ("app" or "simdjson")."""
        out = subprocess.run([os.path.join(self.build, "bench", "bench_listing_once"), which,
                              listing], capture_output=True, text=True, timeout=60)
        if out.returncode != 0:
            raise RuntimeError("bench_listing_once %s failed: %s" % (which, out.stderr.strip()))
        return float(out.stdout)

    def kernel(self, binary, name, env=None):
        """Real time per iteration, in ms, of one Google Benchmark function."""
        path = os.path.join(self.build, "bench", binary)
        report_file = os.path.join(self.args.run_dir, "kernel.json")
        # The report goes to its own file: what the platform logs goes to stdout.
        out = subprocess.run([path, "--benchmark_filter=^%s(/|$)" % name,
                              "--benchmark_out=" + report_file, "--benchmark_out_format=json",
                              "--benchmark_min_time=0.3"], capture_output=True, text=True,
                             env=dict(os.environ, **(env or {})), timeout=300)
        if out.returncode != 0:
            raise RuntimeError("%s failed: %s" % (binary, out.stderr.strip()[-200:]))
        with open(report_file) as f:
            report = json.load(f)
        if not report.get("benchmarks"):
            raise RuntimeError("%s ran no benchmark named %s" % (binary, name))
        run = report["benchmarks"][0]
        if run.get("error_occurred"):
            raise RuntimeError(run.get("error_message", "error"))
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[run["time_unit"]]
        return run["real_time"] * scale


def guarded(figure, side, fn):
    """Runs one measurement; a failure marks that side unavailable with its reason."""
    try:
        return fn()
    except Exception as e:  # noqa: BLE001 - any failure becomes the figure's stated reason
        msg = str(e) or e.__class__.__name__
        if side == "app":
            figure.why = figure.why or msg
        else:
            figure.anchor_why = figure.anchor_why or msg
        return None


def app_seconds(bench, figure, shop, mode, data_dir_fn, key="seconds"):
    if figure.why:
        return None

    def measure():
        r = bench.timer(shop, mode, data_dir_fn())
        if "error" in r:
            raise RuntimeError(r["error"])
        if "note" in r and r["note"] not in figure.notes:
            figure.notes.append(r["note"])
        return r

    r = guarded(figure, "app", measure)
    return r[key] if r else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--run-dir", required=True)
    ap.add_argument("--shops", required=True)
    ap.add_argument("--token", required=True)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--app-status", default="built")
    args = ap.parse_args()
    bench = Bench(args)
    started = time.monotonic()

    cold = Figure("cold_shop", "cold shop (200 items, HTTP/2)", "s", 1.0, "<= 1.0")
    warm = Figure("warm_shop", "warm shop (200 items, first screen)", "s", 1.25, "<= 1.25")
    scaling = Figure("scaling", "scaling (s/item at 800 vs 50)", "", 1.3, "<= 1.3")
    scroll_mean = Figure("scroll_frame_mean", "scroll frame, mean", "ms", 1.3, "<= 1.3")
    scroll_p99 = Figure("scroll_frame_p99", "scroll frame, 99th pct", "ms", 1.3, "<= 1.3")
    idle = Figure("idle", "idle (CPU s / wall s, 10 s)", "s", 0.01, "<= 0.01")
    memory = Figure("memory", "memory (VmHWM 200 - empty)", "MiB", 1.3, "<= 1.3")
    decode = Figure("listing_decode", "listing decode (2 MB, once)", "ms", 2.0, "<= 2.0")
    blur = Figure("blur", "blur 1080x2340 (k15, s120)", "ms", 15.0, "<= 15")
    big_memory = Figure("memory_2000", "memory, 2,000 vs 20 items (VmHWM)", "MiB", 1.25,
                        "<= 1.25")
    big_launch = Figure("launch_2000", "launch drawn, 2,000 vs 20 items", "s", 1.05, "<= 1.05")
    placeholders = Figure("fling_placeholders", "placeholder frames, 3,000 u/s fling", "", 0.02,
                          "<= 0.02")
    coast = Figure("coast_frames", "coast frames (expected / drawn, 1 s)", "", 1.05, "<= 1.05")
    latency = Figure("input_latency", "input latency (p99 / frame interval)", "ms", 1.0, "<= 1.0")
    figures = [cold, warm, scaling, scroll_mean, scroll_p99, idle, memory, decode, blur,
               big_memory, big_launch, placeholders, coast, latency]
    exports = export_figure.make_figures(Figure)
    figures += exports
    listing_peaks = listing_memory.make_figures(Figure)
    figures += listing_peaks

    if bench.app_why:
        for f in (cold, warm, scaling, scroll_mean, scroll_p99, idle, memory, big_memory,
                  big_launch, placeholders, coast, latency):
            f.why = bench.app_why
    # Until a run brings frame times, the scroll figures have no app side.
    for f in (scroll_mean, scroll_p99):
        f.why = f.why or "no scroll run brought frame times (script step frame-stats)"
    has_blur = os.path.exists(os.path.join(args.build, "bench", "bench_blur"))
    if not has_blur:
        blur.why = blur.anchor_why = "the display defines no blur yet"
    resources = {"DRN_BENCH_RESOURCES": os.path.join(args.build, "resources")}
    decode_listing = os.path.join(args.work, "decode-listing.json")
    listing_env = {"DRN_BENCH_LISTING": decode_listing}
    scale = {50: [], 200: [], 800: []}
    scroll_cpu, scroll_errors = [], []
    empty_hwm = []
    hwm200 = []
    fling_shares = []

    for rnd in range(1, args.rounds + 1):
        print("round %d/%d (%.0f s)" % (rnd, args.rounds, time.monotonic() - started), flush=True)
        # Kernels: A then B. The listing is decoded once per launch, so each side decodes it
        # once in a process of its own.
        v = guarded(decode, "app", lambda: bench.decode_once("app", decode_listing))
        v is not None and decode.app.append(v)
        v = guarded(decode, "anchor", lambda: bench.decode_once("simdjson", decode_listing))
        v is not None and decode.anchor.append(v)
        if has_blur:
            v = guarded(blur, "app", lambda: bench.kernel("bench_blur", "BM_capture_and_blur",
                                                          resources))
            v is not None and blur.app.append(v)
            v = guarded(blur, "anchor", lambda: bench.kernel("bench_blur", "BM_copy_frame_pixels",
                                                             resources))
            v is not None and blur.anchor.append(v)

        # Cold shop: a fresh data dir every time, then curl over the same server.
        v = app_seconds(bench, cold, "cold200", "cold", bench.fresh_dir)
        v is not None and cold.app.append(v)
        v = guarded(cold, "anchor", bench.curl_cold)
        v is not None and cold.anchor.append(v)

        # Warm shop and scaling: caches prepared once, then cache hits.
        for n in (50, 200, 800):
            shop = "warm%d" % n
            v = app_seconds(bench, warm if n == 200 else scaling, shop, "warm",
                            lambda s=shop: bench.prepared_dir(s))
            if v is not None:
                scale[n].append(v)
                if n == 200:
                    warm.app.append(v)
            if n == 200:
                v = guarded(warm, "anchor", lambda: bench.decode_anchor(FIRST_SCREEN_TILES))
                v is not None and warm.anchor.append(v)
        if warm.why and not scaling.why:
            scaling.why = warm.why

        # The shop export of the same 200 items, from the settled shop's cache.
        export_figure.run_round(bench, exports, guarded, rnd)
        # The peaks of the largest listings the bounds accept, in the app and in the export.
        listing_memory.run_round(bench, listing_peaks, guarded, rnd)

        # Coast: frames drawn in the second after a flick, against what the frame rate gives.
        if not coast.why:
            r = guarded(coast, "app", lambda: _ok(bench.coast_run()))
            if r:
                coast.app.append(r["frames"])
                coast.anchor.append(COAST_FPS * r["coast_ms"] / 1000)
        # Input latency: fewer rounds, each is some 40 s of touches.
        if rnd <= 2 and not latency.why:
            r = guarded(latency, "app", bench.latency_run)
            if r:
                latency.app.append(r[0])
                latency.anchor.append(r[1])

        # Scroll: the app's frame times when it reports them, else its CPU while dragging.
        if not warm.why:
            r = bench.scroll_run()
            if r and "mean_ms" in r:
                scroll_mean.app.append(r["mean_ms"])
                scroll_p99.app.append(r["p99_ms"])
            if r and "drag_cpu_seconds" in r:
                scroll_cpu.append(1000 * r["drag_cpu_seconds"] / r["drag_frames_at_60fps"])
            elif r:
                scroll_errors.append(r.get("error", "?"))
        r = guarded(scroll_mean, "anchor", bench.bare_frame)
        if r:
            scroll_mean.anchor.append(r[0])
            scroll_p99.anchor.append(r[1])

        # Idle and memory (fewer rounds: each idle run takes over 15 s).
        if rnd <= max(2, (args.rounds + 1) // 2):
            r = None
            if not idle.why:
                r = guarded(idle, "app", lambda: _ok(bench.timer(
                    "steady200", "idle", bench.prepared_dir("steady200"))))
            if r:
                idle.app.append(r["cpu_seconds"])
                idle.anchor.append(r["wall_seconds"])
                if "note" in r and r["note"] not in idle.notes:
                    idle.notes.append(r["note"])
            if not memory.why:
                r = guarded(memory, "app", lambda: _ok(bench.timer(
                    "steady200", "memory", bench.prepared_dir("steady200"))))
                if r:
                    hwm200.append(r["vmhwm_kib"] * 1024)
                    if "note" in r and r["note"] not in memory.notes:
                        memory.notes.append(r["note"])
                r = guarded(memory, "app", lambda: _ok(bench.timer("empty", "memory",
                                                                   bench.fresh_dir())))
                if r:
                    empty_hwm.append(r["vmhwm_kib"] * 1024)

            # The big shop against the small one: one cached launch of each gives its peak
            # memory and the moment it was drawn.
            if not big_memory.why:
                big, small = (guarded(big_memory, "app", lambda s=shop: _ok(bench.timer(
                    s, "memory", bench.prepared_dir(s), timeout=120)))
                    for shop in ("steady2000", "steady20"))
                if big and small:
                    big_memory.app.append(big["vmhwm_kib"] * 1024)
                    big_memory.anchor.append(small["vmhwm_kib"] * 1024)
                    if "drawn_seconds" in big and "drawn_seconds" in small:
                        big_launch.app.append(big["drawn_seconds"])
                        big_launch.anchor.append(small["drawn_seconds"])
                if big_memory.why:
                    big_launch.why = big_launch.why or big_memory.why
            if not placeholders.why:
                r = guarded(placeholders, "app", lambda: _ok(bench.timer(
                    "steady2000", "fling", bench.prepared_dir("steady2000"), timeout=120)))
                if r and "placeholder_frames" in r:
                    placeholders.app.append(r["placeholder_frames"])
                    placeholders.anchor.append(r["frames"])
                    fling_shares.append(r["placeholder_frames"] / max(1, r["frames"]))
                elif r:
                    placeholders.anchor.append(r["frames"])
                    placeholders.why = "frame-stats gives no placeholder_frames"

    # Diagnostics, once: where the decode and blur time goes (not figures).
    parts = []
    for name, what in (("BM_app_decode_and_lists", "repeated in one process: decode and lists"),
                       ("BM_app_decode_only", "decode without the lists"),
                       ("BM_simdjson_fresh_parser", "simdjson with a new parser per document"),
                       ("BM_simdjson_parse", "simdjson reusing one parser")):
        try:
            parts.append("%s %.3f ms" % (what, bench.kernel("bench_listing_decode", name,
                                                            listing_env)))
        except (RuntimeError, ValueError, OSError) as e:
            parts.append("%s: %s" % (what, e))
    decode.notes.append("; ".join(parts))
    if has_blur:
        try:
            blur.notes.append("capture alone %.3f ms" % bench.kernel("bench_blur",
                                                                     "BM_capture_only", resources))
        except (RuntimeError, ValueError, OSError) as e:
            blur.notes.append("capture alone: %s" % e)

    # Derived figures.
    if scale[50] and scale[800]:
        per50 = statistics.median(scale[50]) / 50
        per800 = statistics.median(scale[800]) / 800
        scaling.app = [x / 800 for x in scale[800]]
        scaling.anchor = [x / 50 for x in scale[50]]
        scaling.unit = "s"
        scaling.ratio_override = per800 / per50
        scaling.notes.append("s/item: 50 -> %.2e, 200 -> %s, 800 -> %.2e" % (
            per50, "%.2e" % (statistics.median(scale[200]) / 200) if scale[200] else "n/a",
            per800))
    if scroll_mean.app:
        scroll_mean.why = scroll_p99.why = None
    if scroll_cpu:
        scroll_mean.notes.append("app CPU while dragging: %.2f ms per 60-fps frame (median of %d; "
                                 "CPU of all threads, not a frame time)" % (
                                     statistics.median(scroll_cpu), len(scroll_cpu)))
    if scroll_errors and not bench.app_why:
        scroll_mean.notes.append("scroll run failed: " + scroll_errors[0])
    if hwm200 and empty_hwm:
        base = statistics.median(empty_hwm)
        memory.app = [h - base for h in hwm200]
    decoded = 0
    for n in range(1, MARGIN_TILES + 1):
        decoded += 4 * png_area(os.path.join(bench.pictures, "tile%d.png" % n))
    memory.anchor = [decoded]
    if fling_shares:
        placeholders.ratio_override = statistics.median(fling_shares)
    # Expected over drawn: fewer frames than the frame rate gives make it larger.
    if coast.app and coast.anchor and statistics.median(coast.app) > 0:
        coast.ratio_override = statistics.median(coast.anchor) / statistics.median(coast.app)
    if memory.why:
        memory.app = []

    print_table(figures, time.monotonic() - started)
    return 0


def _ok(r):
    if "error" in r:
        raise RuntimeError(r["error"])
    return r


def png_area(path):
    with open(path, "rb") as f:
        head = f.read(24)
    w, h = struct.unpack(">II", head[16:24])
    return w * h


def print_table(figures, elapsed):
    rows = [("figure", "app median", "anchor median", "ratio", "goal", "met", "spread app/anchor")]
    for f in figures:
        r = f.ratio() if not f.why else None
        met = "n/a" if r is None else ("yes" if r <= f.goal else "no")
        if r is not None and any("proxy" in n for n in f.notes):
            met += " (proxy)"
        sa, sb = spread(f.app), spread(f.anchor)
        sp = "%s / %s" % ("-" if sa is None else "±%.0f%%" % (100 * sa),
                          "-" if sb is None else "±%.0f%%" % (100 * sb))
        rows.append((f.label, "n/a" if f.why else fmt(f.median(f.app), f.unit),
                     "n/a" if f.anchor_why else fmt(f.median(f.anchor), f.unit),
                     "n/a" if r is None else "%.3g" % r, f.goal_text, met, sp))
    widths = [max(len(row[i]) for row in rows) for i in range(len(rows[0]))]
    print()
    for k, row in enumerate(rows):
        print("| " + " | ".join(c.ljust(w) for c, w in zip(row, widths)) + " |")
        if k == 0:
            print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    print()
    for f in figures:
        reasons = []
        if f.why:
            reasons.append("app: " + f.why)
        if f.anchor_why and f.anchor_why != f.why:
            reasons.append("anchor: " + f.anchor_why)
        for text in f.notes + reasons:
            print("note %s: %s" % (f.name, text))
    print()
    for f in figures:
        r = f.ratio() if not f.why else None
        print("BENCH %s ratio=%s goal=%s" % (f.name, "n/a" if r is None else "%.4g" % r,
                                            "%g" % f.goal))
    print("(figures took %.0f s)" % elapsed)


if __name__ == "__main__":
    sys.exit(main())
