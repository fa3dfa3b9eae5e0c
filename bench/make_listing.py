#!/usr/bin/env python3
"""Shop listings of N items and their pictures, for the benchmarks.

  make_listing.py pictures --items N --out DIR [--jobs J]
      tile<n>.png (512 x 512) and featured<n>.png (1024 x 1024) for items 1..N, each distinct:
      a two-hue gradient, a column ramp, low-amplitude noise and an emblem, zlib-compressed, so
      the files weigh and decode like real item art rather than flat colour.
  make_listing.py listing --items N --out FILE [--origin ORIGIN] [--pad-to BYTES]
                          [--pictures P] [--no-featured] [--small] [--fill-to-cap]
      a listing shaped like the sample shop's whose picture addresses are ORIGIN/fixture/<file>;
      ORIGIN defaults to "{{origin}}", which the sample shop replaces with its own.
      --pictures makes item k show the pictures of item ((k - 1) mod P) + 1, for listings longer
      than the pictures made; --no-featured leaves every featured picture null.
      --pad-to repeats items past N (addresses of item ((k - 1) mod N) + 1) until the body
      reaches BYTES, for the decode kernel.
      --small gives each item only what the app reads (name, type, picture, price).
      --fill-to-cap adds a member "x" beside "data": a list of zeros that brings the body to
      exactly the listing's 32 MiB bound (about 2^24 members), for the peak-memory figures.

Python standard library only.
"""
import argparse
import json
import multiprocessing
import os
import random
import struct
import sys
import zlib

TILE_SIDE = 512
FEATURED_SIDE = 1024

TYPES = ["Outfit", "Emote", "Pickaxe", "Glider", "Back Bling", "Wrap"]
RARITIES = ["uncommon", "rare", "epic", "legendary"]
WORDS = ["Starfall", "Lunar", "Ember", "Paper", "Rover", "Circuit", "Night", "Victory", "Frost",
         "Comet", "Hollow", "Tundra", "Tide", "Drum", "Rusty", "Cloud", "Spiral", "Neon", "Quartz",
         "Shrug", "Leaf", "Owl", "Guild", "Lava"]
NOUNS = ["Ranger", "Shuffle", "Cleaver", "Kite", "Satchel", "Board", "Jar", "Lap", "Pick", "Tail",
         "Lantern", "Camo", "Caller", "Roll", "Anchor", "Raft", "Shell", "Drip", "Knight"]
COSTS = [200, 300, 400, 500, 700, 800, 1200, 1500, 2000]


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def encode_png(side, rows):
    raw = b"".join(b"\x00" + row for row in rows)  # filter "none" on every row
    header = struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)  # 8-bit RGB
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
            png_chunk(b"IDAT", zlib.compress(raw, 6)) + png_chunk(b"IEND", b""))


def hue_rgb(hue, value):
    """RGB (each 0..value) of a saturated hue in degrees."""
    h = (hue % 360) / 60.0
    x = 1 - abs(h % 2 - 1)
    r, g, b = [(1, x, 0), (x, 1, 0), (0, 1, x), (0, x, 1), (x, 0, 1), (1, 0, x)][int(h) % 6]
    return int(r * value), int(g * value), int(b * value)


def paint(seed, side):
    """Rows of RGB bytes. Per-pixel work is done as big-integer sums of whole rows (every byte
    stays below 256, so no carry crosses a pixel), which keeps pure Python fast enough."""
    rnd = random.Random(seed)
    hue = rnd.uniform(0, 360)
    top, bottom = hue_rgb(hue, 150), hue_rgb(hue + rnd.uniform(60, 180), 150)
    emblem = hue_rgb(hue + 180, 140)
    width = side * 3
    noise_table = bytes(i & 3 for i in range(256))
    noise_rows = [int.from_bytes(rnd.randbytes(width).translate(noise_table), "big")
                  for _ in range(32)]
    period = rnd.uniform(2, 6)
    ramp = bytearray(width)
    for x in range(side):
        level = int(48 * abs(((x / side) * period) % 2 - 1))
        ramp[3 * x:3 * x + 3] = bytes((level, level // 2, 48 - level))
    ramp = int.from_bytes(ramp, "big")
    cx, cy = rnd.uniform(0.35, 0.65) * side, rnd.uniform(0.35, 0.65) * side
    radius = rnd.uniform(0.18, 0.3) * side
    rows = []
    for y in range(side):
        t = y / (side - 1)
        base = bytes(int(a + (b - a) * t) for a, b in zip(top, bottom)) * side
        noise = noise_rows[rnd.randrange(32)]
        shift = 8 * 3 * rnd.randrange(side)  # rotate the noise by whole pixels
        noise = ((noise >> shift) | (noise << (width * 8 - shift))) & ((1 << (width * 8)) - 1)
        row = bytearray((int.from_bytes(base, "big") + ramp + noise).to_bytes(width, "big"))
        dy = y - cy
        if abs(dy) < radius:
            half = int((radius * radius - dy * dy) ** 0.5)
            x0, x1 = max(0, int(cx) - half), min(side, int(cx) + half)
            if x1 > x0:
                shade = 1 - abs(dy) / radius / 2
                color = bytes(int(c * shade) for c in emblem)
                row[3 * x0:3 * x1] = color * (x1 - x0)
        rows.append(bytes(row))
    return rows


def write_picture(job):
    path, seed, side = job
    if os.path.exists(path):
        return
    data = encode_png(side, paint(seed, side))
    with open(path + ".part", "wb") as out:
        out.write(data)
    os.replace(path + ".part", path)


def make_pictures(items, out, jobs):
    os.makedirs(out, exist_ok=True)
    work = []
    for n in range(1, items + 1):
        work.append((os.path.join(out, "featured%d.png" % n), 2 * n + 1, FEATURED_SIDE))
        work.append((os.path.join(out, "tile%d.png" % n), 2 * n, TILE_SIDE))
    with multiprocessing.Pool(jobs) as pool:
        for _ in pool.imap_unordered(write_picture, work, chunksize=4):
            pass


def item_json(k, n, origin, featured=True):
    """Item k of the listing, with the pictures of item n."""
    rnd = random.Random(k)
    kind = TYPES[k % len(TYPES)]
    name = "%s %s %d" % (rnd.choice(WORDS), rnd.choice(NOUNS), k)
    ident = "%s_%04d_%s" % (kind.replace(" ", "")[:4].upper(), k, name.split()[0])
    return {
        "mainId": ident, "displayName": name, "displayType": kind, "mainType": kind.lower(),
        "offerId": "v2:/offer-" + ident,
        "item": {
            "id": ident, "name": name, "description": "A %s from the shop." % kind.lower(),
            "type": kind, "rarity": RARITIES[k % len(RARITIES)],
            "images": {"background": "%s/fixture/tile%d.png" % (origin, n),
                       "fbackground": ("%s/fixture/featured%d.png" % (origin, n)
                                       if featured else None),
                       "icon": "%s/fixture/tile%d.png" % (origin, n)},
            "added": {"date": "2024-03-01", "version": "28.00"},
        },
        "store": {"cost": COSTS[k % len(COSTS)], "isFeatured": k <= 6, "isRefundable": True,
                  "isNew": k % 4 == 1},
    }


LISTING_CAP = 32 << 20  # the app's bound on a listing body


def small_item_json(k, n, origin):
    return {"item": {"name": "Item %d" % k, "type": TYPES[k % len(TYPES)],
                     "images": {"background": "%s/fixture/tile%d.png" % (origin, n)}},
            "store": {"cost": COSTS[k % len(COSTS)]}}


def make_listing(items, out, origin, pad_to, pictures=0, featured=True, small=False,
                 fill_to_cap=False):
    parts, size, k = [], 0, 0
    cycle = pictures or items
    while k < items or (pad_to and size < pad_to):
        k += 1
        n = (k - 1) % cycle + 1 if cycle else k
        item = small_item_json(k, n, origin) if small else item_json(k, n, origin, featured)
        text = json.dumps(item, separators=(",", ":"))
        parts.append(text)
        size += len(text) + 1
    body = '{"status":200,"data":[' + ",".join(parts) + "]"
    if fill_to_cap:
        # ',"x":[' + zeros joined by commas + ']}' is exactly the bound: 2 bytes a zero, less one.
        zeros = (LISTING_CAP - len(body) - len(',"x":[]}') + 1) // 2
        body += ',"x":[' + ",".join(["0"] * zeros) + "]"
        body += " " * (LISTING_CAP - len(body) - 1)
    body += "}"
    with open(out, "w") as f:
        f.write(body)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("what", choices=["pictures", "listing"])
    ap.add_argument("--items", type=int, required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--origin", default="{{origin}}")
    ap.add_argument("--pad-to", type=int, default=0)
    ap.add_argument("--pictures", type=int, default=0)
    ap.add_argument("--no-featured", action="store_true")
    ap.add_argument("--small", action="store_true")
    ap.add_argument("--fill-to-cap", action="store_true")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    args = ap.parse_args()
    if args.what == "pictures":
        make_pictures(args.items, args.out, args.jobs)
    else:
        make_listing(args.items, args.out, args.origin, args.pad_to, args.pictures,
                     not args.no_featured, args.small, args.fill_to_cap)
    return 0


if __name__ == "__main__":
    sys.exit(main())
