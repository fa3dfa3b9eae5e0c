"""Peak memory of the largest listings the bounds accept, against the 512 MiB no run may exceed:
  - the app (VmHWM once drawn) on a listing at the 32 MiB bound: one item beside a list of
    about 2^24 zeros;
  - the app on 100,000 small items, every tile built from the cache;
  - `drenlowe --export-shop` (the child's own peak resident set) of the listing at the bound.

Used by figures.py: one run of each in the first round (a peak does not hang on the machine's
load). The two shops' first tile picture is the same address, so one cold run of the bound's
shop prepares both caches: the 100,000 tiles' files are hard links to its one picture.
"""
import os
import shutil
import subprocess
import tempfile

CAP_SHOP = "listing_cap"
SMALL_SHOP = "listing_100k"
BOUND = 512 * 1048576
LINKS_PER_FILE = 60000


def make_figures(figure_class):
    return [
        figure_class("listing_cap_memory", "memory, listing at the 32 MiB bound (VmHWM vs 512)",
                     "MiB", 1.0, "<= 1.0"),
        figure_class("listing_100k_memory", "memory, 100,000 small items (VmHWM vs 512)", "MiB",
                     1.0, "<= 1.0"),
        figure_class("export_cap_memory", "export peak, listing at the bound (vs 512)", "MiB",
                     1.0, "<= 1.0"),
    ]


def _small_dir(bench):
    """A copy of the bound's prepared cache with a tile file for each of the 100,000 items."""
    source = bench.prepared_dir(CAP_SHOP)
    target = tempfile.mkdtemp(prefix="data-100k-", dir=bench.args.run_dir)
    shutil.rmtree(target)
    shutil.copytree(source, target, symlinks=True)
    for root, _, files in os.walk(target):
        if "imagebackground1.png" in files:
            first = os.path.join(root, "imagebackground1.png")
            for n in range(2, bench.shops[SMALL_SHOP]["items"] + 1):
                source = os.path.join(root, "imagebackground%d.png" % (n - n % LINKS_PER_FILE))
                if n % LINKS_PER_FILE == 0:
                    shutil.copy(first, source)  # a file takes at most 65,000 links
                else:
                    os.link(source if n > LINKS_PER_FILE else first,
                            os.path.join(root, "imagebackground%d.png" % n))
            return target
    raise RuntimeError("the prepared cache holds no imagebackground1.png")


def _app_peak(bench, shop, data_dir):
    r = bench.timer(shop, "memory", data_dir, timeout=300)
    if "error" in r:
        raise RuntimeError(r["error"])
    return r["vmhwm_kib"] * 1024


def _export_peak(bench, shop):
    data_dir = bench.prepared_dir(shop)
    out_dir = tempfile.mkdtemp(prefix="export-cap-", dir=bench.args.run_dir)
    try:
        err_path = os.path.join(out_dir, "err.txt")
        with open(err_path, "w") as err:
            process = subprocess.Popen(
                [bench.app, "--export-shop", os.path.join(out_dir, "shop.png"), "--data-dir",
                 data_dir], env=bench.env_for(shop), stdout=subprocess.DEVNULL, stderr=err)
            _, status, usage = os.wait4(process.pid, 0)
        with open(err_path) as f:
            message = f.read()
        if os.waitstatus_to_exitcode(status) != 0:
            raise RuntimeError("export failed: " + message.strip()[-200:])
        return usage.ru_maxrss * 1024
    finally:
        shutil.rmtree(out_dir, ignore_errors=True)


def run_round(bench, figures, guarded, rnd):
    cap, small, export = figures
    if bench.app_why:
        for f in figures:
            f.why = f.why or bench.app_why
        return
    if rnd != 1:
        return
    for figure, measure in (
            (cap, lambda: _app_peak(bench, CAP_SHOP, bench.prepared_dir(CAP_SHOP))),
            (small, lambda: _app_peak(bench, SMALL_SHOP, _small_dir(bench))),
            (export, lambda: _export_peak(bench, CAP_SHOP))):
        v = guarded(figure, "app", measure)
        if v is not None:
            figure.app.append(v)
            figure.anchor.append(BOUND)
