"""The shop export figures: `drenlowe --export-shop` of 200 cached items, against the decode of
the same 200 pictures on every core (the benchmarks' one decode loop, bench_decode_pictures) plus
the encode of the export's own pixels on every core at the export's compression level
(bench_export_anchor); and the
peak memory of the largest export, 2,000 cached items 12 to a row, against the 512 MiB it may use.

Used by figures.py: one app run and one anchor run per round for the first, one run in the first
round for the second (its peak does not hang on the machine's load).
"""
import os
import shutil
import subprocess
import tempfile
import time

SHOP = "steady200"  # 200 items, the listing answered at once
ITEMS = 200


BIG_SHOP = "steady2000"  # 2,000 items, tile pictures only
BIG_COLUMNS = 12
MEMORY_BOUND = 512 * 1048576


def make_figures(figure_class):
    return [figure_class("export", "export (200 cached items)", "s", 1.25, "<= 1.25"),
            figure_class("export_memory", "export peak, 2,000 items x 12 (VmHWM vs 512 MiB)",
                         "MiB", 1.0, "<= 1.0")]


def _peak_run(bench, figure):
    """Bytes at the peak of one 12-column export of the 2,000-item shop from its cache."""
    data_dir = bench.prepared_dir(BIG_SHOP)
    out_dir = tempfile.mkdtemp(prefix="export-big-", dir=bench.args.run_dir)
    try:
        out_path, err_path = os.path.join(out_dir, "out.txt"), os.path.join(out_dir, "err.txt")
        with open(out_path, "w") as out, open(err_path, "w") as err:
            process = subprocess.Popen(
                [bench.app, "--export-shop", os.path.join(out_dir, "shop.png"), "--columns",
                 str(BIG_COLUMNS), "--data-dir", data_dir], env=bench.env_for(BIG_SHOP),
                stdout=out, stderr=err)
            # Reaped here, for the child's own peak resident set (its VmHWM, in KiB).
            _, status, usage = os.wait4(process.pid, 0)
            process.returncode = os.waitstatus_to_exitcode(status)
        with open(err_path) as f:
            message = f.read()
        with open(out_path) as f:
            written = f.read().split()
        if process.returncode != 0:
            raise RuntimeError("export failed: " + message.strip()[-200:])
        if "could not be had" in message:
            raise RuntimeError("the export downloaded pictures: " + message.strip()[-200:])
        note = "%d pictures written, 2,000 items %d to a row" % (len(written), BIG_COLUMNS)
        if note not in figure.notes:
            figure.notes.append(note)
        return usage.ru_maxrss * 1024
    finally:
        shutil.rmtree(out_dir, ignore_errors=True)


def _app_run(bench, figure, out_dir):
    data_dir = bench.prepared_dir(SHOP)
    target = os.path.join(out_dir, "shop.png")
    start = time.monotonic()
    out = subprocess.run([bench.app, "--export-shop", target, "--data-dir", data_dir],
                         env=bench.env_for(SHOP), capture_output=True, text=True, timeout=300)
    elapsed = time.monotonic() - start
    if out.returncode != 0:
        raise RuntimeError("export failed: " + out.stderr.strip()[-200:])
    if "could not be had" in out.stderr:
        raise RuntimeError("the export downloaded pictures: " + out.stderr.strip()[-200:])
    pictures = out.stdout.split()
    note = "%d pictures written" % len(pictures)
    if note not in figure.notes:
        figure.notes.append(note)
    return elapsed, pictures


def _anchor_run(bench, out_dir, pictures):
    decode = bench.decode_anchor(ITEMS)
    out = subprocess.run([os.path.join(bench.build, "bench", "bench_export_anchor"), out_dir] +
                         pictures, capture_output=True, text=True, timeout=300)
    if out.returncode != 0:
        raise RuntimeError("export anchor failed: " + out.stderr.strip()[-200:])
    return decode + float(out.stdout) / 1000


def run_round(bench, figures, guarded, rnd):
    """App then anchor; the anchor encodes the pictures the app has just written. In the first
    round, the peak of the big export too."""
    export, memory = figures
    if bench.app_why:
        export.why = export.why or bench.app_why
        memory.why = memory.why or bench.app_why
        return
    if rnd == 1:
        v = guarded(memory, "app", lambda: _peak_run(bench, memory))
        if v is not None:
            memory.app.append(v)
            memory.anchor.append(MEMORY_BOUND)
    out_dir = tempfile.mkdtemp(prefix="export-", dir=bench.args.run_dir)
    r = None if export.why else guarded(export, "app", lambda: _app_run(bench, export, out_dir))
    if r is None:
        export.anchor_why = export.anchor_why or "no pictures from the app to encode"
        return
    export.app.append(r[0])
    v = guarded(export, "anchor", lambda: _anchor_run(bench, out_dir, r[1]))
    if v is not None:
        export.anchor.append(v)
