"""The shop export figure: `drenlowe --export-shop` of 200 cached items, against a bare program
that decodes the same 200 pictures on every core and encodes the export's own pixels once.

Used by figures.py, one app run and one anchor run per round.
"""
import os
import subprocess
import tempfile
import time

SHOP = "steady200"  # 200 items, the listing answered at once
ITEMS = 200


def make_figure(figure_class):
    return figure_class("export", "export (200 cached items)", "s", 1.5, "<= 1.5")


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
    tiles = [os.path.join(bench.pictures, "tile%d.png" % n) for n in range(1, ITEMS + 1)]
    out = subprocess.run([os.path.join(bench.build, "bench", "bench_export_anchor"), out_dir] +
                         pictures + ["--"] + tiles, capture_output=True, text=True, timeout=300)
    if out.returncode != 0:
        raise RuntimeError("export anchor failed: " + out.stderr.strip()[-200:])
    return float(out.stdout) / 1000


def run_round(bench, figure, guarded):
    """App then anchor; the anchor encodes the pictures the app has just written."""
    if bench.app_why:
        figure.why = figure.why or bench.app_why
        return
    out_dir = tempfile.mkdtemp(prefix="export-", dir=bench.args.run_dir)
    r = None if figure.why else guarded(figure, "app", lambda: _app_run(bench, figure, out_dir))
    if r is None:
        figure.anchor_why = figure.anchor_why or "no pictures from the app to encode"
        return
    figure.app.append(r[0])
    v = guarded(figure, "anchor", lambda: _anchor_run(bench, out_dir, r[1]))
    if v is not None:
        figure.anchor.append(v)
