#!/usr/bin/env python3
"""Draws the app's pictures into resources/ at 1x, @2x and @4x.

Standard library only: shapes are signed-distance functions in content units, pixels near an edge
are supersampled 4 x 4, and the PNG is written with zlib and struct. The output is deterministic,
so running it again over the committed pictures changes nothing.

Usage: make_resources.py [RESOURCES_DIR]   (default: resources/ at the top of the repository)
"""
import math
import os
import struct
import sys
import zlib

SCALES = [(1, ""), (2, "@2x"), (4, "@4x")]
SUBSAMPLES = 4

BRAND_BLUE = (37, 140, 187)
NAVY = (0, 7, 36)
ACCENT_RED = (255, 51, 51)
WHITE = (255, 255, 255)


# ---- shapes: sd(x, y) < 0 inside, in content units ----

class Shape:
    def __init__(self, sd, bbox):
        self.sd = sd
        self.bbox = bbox  # (x0, y0, x1, y1)

    def __or__(self, other):
        a, b = self, other
        return Shape(lambda x, y: min(a.sd(x, y), b.sd(x, y)), _bbox_union(a.bbox, b.bbox))

    def __sub__(self, other):
        a, b = self, other
        return Shape(lambda x, y: max(a.sd(x, y), -b.sd(x, y)), a.bbox)


def _bbox_union(p, q):
    return (min(p[0], q[0]), min(p[1], q[1]), max(p[2], q[2]), max(p[3], q[3]))


def circle(cx, cy, r):
    return Shape(lambda x, y: math.hypot(x - cx, y - cy) - r, (cx - r, cy - r, cx + r, cy + r))


def ring(cx, cy, r_out, r_in):
    return circle(cx, cy, r_out) - circle(cx, cy, r_in)


def rounded_rect(x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def sd(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - r

    return Shape(sd, (x0, y0, x1, y1))


def capsule(ax, ay, bx, by, r):
    """A stroke from a to b with round ends, r its half thickness."""
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy or 1e-9

    def sd(x, y):
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - r

    bbox = (min(ax, bx) - r, min(ay, by) - r, max(ax, bx) + r, max(ay, by) + r)
    return Shape(sd, bbox)


def polygon(points):
    n = len(points)

    def sd(x, y):
        best = float("inf")
        inside = False
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            dx, dy = bx - ax, by - ay
            length2 = dx * dx + dy * dy or 1e-9
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
            best = min(best, math.hypot(x - ax - t * dx, y - ay - t * dy))
            if (ay > y) != (by > y) and x < ax + (y - ay) * dx / (by - ay):
                inside = not inside
        return -best if inside else best

    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return Shape(sd, (min(xs), min(ys), max(xs), max(ys)))


def star(cx, cy, r_out, r_in, tips=5, rotation=-math.pi / 2):
    pts = []
    for i in range(tips * 2):
        r = r_out if i % 2 == 0 else r_in
        a = rotation + i * math.pi / tips
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return polygon(pts)


# ---- canvas ----

class Canvas:
    def __init__(self, width, height, scale, fill=(0, 0, 0, 0)):
        self.unit = scale
        self.w, self.h = width * scale, height * scale
        self.px = bytearray(bytes(fill) * (self.w * self.h))

    def vertical_gradient(self, top, bottom):
        for row in range(self.h):
            t = (row + 0.5) / self.h
            rgb = bytes(round(a + (b - a) * t) for a, b in zip(top, bottom)) + b"\xff"
            self.px[row * self.w * 4:(row + 1) * self.w * 4] = rgb * self.w

    def fill(self, shape, rgb, alpha=1.0):
        u = self.unit
        # Half a pixel's diagonal, in content units: farther from the edge, coverage is 0 or 1.
        edge = 0.71 / u
        x0 = max(0, int(math.floor(shape.bbox[0] * u)) - 1)
        y0 = max(0, int(math.floor(shape.bbox[1] * u)) - 1)
        x1 = min(self.w, int(math.ceil(shape.bbox[2] * u)) + 1)
        y1 = min(self.h, int(math.ceil(shape.bbox[3] * u)) + 1)
        offsets = [(i + 0.5) / SUBSAMPLES for i in range(SUBSAMPLES)]
        for py in range(y0, y1):
            for px in range(x0, x1):
                cx, cy = (px + 0.5) / u, (py + 0.5) / u
                d = shape.sd(cx, cy)
                if d > edge:
                    continue
                if d < -edge:
                    coverage = 1.0
                else:
                    hits = sum(1 for oy in offsets for ox in offsets
                               if shape.sd((px + ox) / u, (py + oy) / u) < 0)
                    if hits == 0:
                        continue
                    coverage = hits / (SUBSAMPLES * SUBSAMPLES)
                self._blend(px, py, rgb, alpha * coverage)

    def _blend(self, x, y, rgb, a):
        i = (y * self.w + x) * 4
        dst_a = self.px[i + 3] / 255
        out_a = a + dst_a * (1 - a)
        if out_a <= 0:
            return
        for c in range(3):
            src = rgb[c]
            dst = self.px[i + c]
            self.px[i + c] = round((src * a + dst * dst_a * (1 - a)) / out_a)
        self.px[i + 3] = round(out_a * 255)

    def png(self):
        stride = self.w * 4
        raw = b"".join(b"\x00" + bytes(self.px[r * stride:(r + 1) * stride])
                       for r in range(self.h))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# ---- the pictures ----

def draw_emblem(c, cx, cy, r):
    """A round badge: white rim, brand-blue disc, red star."""
    c.fill(circle(cx, cy, r), WHITE)
    c.fill(circle(cx, cy, r * 0.86), BRAND_BLUE)
    c.fill(ring(cx, cy, r * 0.78, r * 0.74), WHITE, 0.6)
    c.fill(star(cx, cy, r * 0.62, r * 0.26), ACCENT_RED)


def splash(scale):
    c = Canvas(360, 570, scale)
    c.vertical_gradient(BRAND_BLUE, NAVY)
    # Soft halo behind the badge.
    c.fill(circle(180, 270, 110), WHITE, 0.08)
    c.fill(circle(180, 270, 92), WHITE, 0.08)
    draw_emblem(c, 180, 270, 72)
    # Two bars under it, like a caption.
    c.fill(rounded_rect(110, 398, 250, 414, 8), WHITE)
    c.fill(rounded_rect(135, 424, 225, 434, 5), WHITE, 0.6)
    return c


def network_logo(scale):
    """A wordmark-like row of rounded letter shapes, white on transparent, centred in the picture."""
    width = 180
    c = Canvas(width, 38, scale)
    # Laid out once from 0 to learn the mark's width, then again from the left margin that
    # centres it.
    _, mark_width = _wordmark(0.0)
    shapes, _ = _wordmark((width - mark_width) / 2)
    for shape, alpha in shapes:
        c.fill(shape, WHITE, alpha)
    return c


def _wordmark(start):
    """The wordmark's shapes (with their opacity) from `start`, and the width its ink spans."""
    base, x_height, stroke = 27.0, 14.0, 2.6
    mid = base - x_height / 2
    bowl = x_height / 2 - stroke / 2
    letters = []
    x = start
    # a p p o d e a l: a bowl with a stem on the right, on the left going down, plain, tall, and so on.
    for kind in ["a", "p", "p", "o", "d", "e", "a", "l"]:
        if kind == "l":
            letters.append(capsule(x + 1, base - 20, x + 1, base, stroke / 2))
            x += 8
            continue
        cx = x + bowl + stroke / 2
        shape = ring(cx, mid, bowl + stroke / 2, bowl - stroke / 2)
        right, left = cx + bowl, cx - bowl
        if kind == "a":
            shape = shape | capsule(right, mid - bowl, right, base, stroke / 2)
        elif kind == "p":
            shape = shape | capsule(left, mid - bowl, left, base + 7, stroke / 2)
        elif kind == "d":
            shape = shape | capsule(right, base - 20, right, base, stroke / 2)
        elif kind == "e":
            shape = (shape - rounded_rect(cx, mid + 1, cx + bowl + stroke, mid + 4, 0.5)) | \
                capsule(left, mid, right, mid, stroke / 2)
        letters.append(shape)
        x += 2 * bowl + stroke + 4
    shapes = [(shape, 1.0) for shape in letters]
    # A rounded underline swoosh that closes the mark; it reaches further right than the last
    # letter, from the first bowl's left edge.
    right = x - 4
    shapes.append((rounded_rect(start, 32, right, 35, 1.5), 0.85))
    return shapes, right - start


def close_cross(scale, pressed):
    c = Canvas(28, 28, scale)
    disc = (120, 10, 16) if pressed else (178, 22, 28)
    c.fill(circle(14, 14, 13.2), disc)
    if not pressed:
        c.fill(ring(14, 14, 13.2, 12.2), (255, 120, 120), 0.5)
    arm = 5.2 if pressed else 5.8
    cross = capsule(14 - arm, 14 - arm, 14 + arm, 14 + arm, 1.9) | \
        capsule(14 - arm, 14 + arm, 14 + arm, 14 - arm, 1.9)
    c.fill(cross, (215, 215, 215) if pressed else WHITE)
    return c


def gear(scale, pressed):
    c = Canvas(30, 30, scale)
    teeth, r_out, r_root = 8, 13.5, 10.5
    pts = []
    for i in range(teeth):
        a = i * 2 * math.pi / teeth
        half = math.pi / teeth
        for da, r in [(-half * 0.95, r_root), (-half * 0.45, r_out), (half * 0.45, r_out),
                      (half * 0.95, r_root)]:
            pts.append((15 + r * math.cos(a + da), 15 + r * math.sin(a + da)))
    body = (polygon(pts) | circle(15, 15, r_root)) - circle(15, 15, 4.5)
    c.fill(body, (190, 205, 215) if pressed else WHITE)
    return c


def app_icon(scale):
    c = Canvas(47, 47, scale)
    c.fill(rounded_rect(0.5, 0.5, 46.5, 46.5, 10), NAVY)
    c.fill(rounded_rect(2, 2, 45, 45, 9), BRAND_BLUE)
    c.fill(circle(23.5, 23.5, 17), NAVY, 0.35)
    draw_emblem(c, 23.5, 23.5, 15)
    return c


def coin(scale):
    c = Canvas(15, 15, scale)
    c.fill(circle(7.5, 7.5, 7.2), (20, 90, 170))
    c.fill(circle(7.5, 7.5, 6.0), (70, 170, 240))
    v = polygon([(3.8, 4.0), (5.6, 4.0), (7.5, 9.0), (9.4, 4.0), (11.2, 4.0), (8.4, 11.4),
                 (6.6, 11.4)])
    c.fill(v, WHITE)
    return c


PICTURES = [
    ("backG.png", splash),
    ("assets/images/appodeal.png", network_logo),
    ("assets/images/x.png", lambda s: close_cross(s, False)),
    ("assets/images/xO.png", lambda s: close_cross(s, True)),
    ("assets/images/Options.png", lambda s: gear(s, False)),
    ("assets/images/OptionsOver.png", lambda s: gear(s, True)),
    ("assets/images/plagueIcon.png", app_icon),
    ("assets/images/vBucks.png", coin),
]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "resources")
    for name, draw in PICTURES:
        stem, ext = os.path.splitext(name)
        for scale, suffix in SCALES:
            path = os.path.join(out_dir, stem + suffix + ext)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(draw(scale).png())
            print(path)


if __name__ == "__main__":
    main()
