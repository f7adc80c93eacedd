#!/usr/bin/env python3
"""Draws Veltrane's button pictures and application icon and writes them to app/win/res/.

Pictures are drawn from simple shapes with 4x4 supersampling; only the standard library is used,
so the output is the same on every machine. Run from anywhere: python3 tools/make-art.py
"""
import math
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "win", "res")
KEY = (255, 0, 255)  # the buttons' transparent colour (the bottom-left pixel)
SS = 4


def inside_poly(x, y, pts):
    c = False
    n = len(pts)
    for i in range(n):
        x1, y1 = pts[i]
        x2, y2 = pts[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
            c = not c
    return c


def rect(x0, y0, x1, y1, r=0.0):
    def f(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        if r <= 0:
            return True
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return f


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r0, r1):
    return lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1


def poly(pts):
    return lambda x, y: inside_poly(x, y, pts)


def thick_line(x0, y0, x1, y1, w):
    dx, dy = x1 - x0, y1 - y0
    ln = math.hypot(dx, dy)

    def f(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (ln * ln)))
        px, py = x0 + t * dx, y0 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (w / 2) ** 2
    return f


def render(w, h, design, shapes, background=None):
    """shapes: list of (predicate in design units, (r,g,b)); later shapes paint over earlier.
    Returns rows of (r,g,b,a) from the top; a is coverage 0..255."""
    sx, sy = design[0] / w, design[1] / h
    rows = []
    for py in range(h):
        row = []
        for px in range(w):
            acc = [0.0, 0.0, 0.0, 0.0]
            for j in range(SS):
                for i in range(SS):
                    x = (px + (i + 0.5) / SS) * sx
                    y = (py + (j + 0.5) / SS) * sy
                    col = None
                    for pred, c in shapes:
                        if pred(x, y):
                            col = c
                    if col is not None:
                        acc[0] += col[0]; acc[1] += col[1]; acc[2] += col[2]; acc[3] += 1
            n = acc[3]
            if n == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(acc[0] / n), round(acc[1] / n), round(acc[2] / n), round(255 * n / (SS * SS))))
        rows.append(row)
    return rows


def flatten(rows, bg):
    out = []
    for row in rows:
        r2 = []
        for (r, g, b, a) in row:
            if a < 96:
                r2.append(bg)
            else:
                # Blend edges against a light face so they look right on a button.
                face = (212, 208, 200)
                k = a / 255
                r2.append(tuple(round(c * k + f * (1 - k)) for c, f in zip((r, g, b), face)))
        out.append(r2)
    return out


def bmp24(rows):
    h, w = len(rows), len(rows[0])
    stride = (w * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(rows):  # bottom-up
        line = bytearray()
        for (r, g, b) in row:
            line += bytes((b, g, r))
        line += b"\0" * (stride - len(line))
        data += line
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return header + info + bytes(data)


def and_mask(rows, opaque):
    w = len(rows[0])
    stride = ((w + 31) // 32) * 4
    data = bytearray()
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, px in enumerate(row):
            if not opaque(px):
                bits[x // 8] |= 0x80 >> (x % 8)
        data += bits
    return bytes(data)


def ico_image_32(rows):
    h, w = len(rows), len(rows[0])
    data = bytearray()
    for row in reversed(rows):
        for (r, g, b, a) in row:
            data += bytes((b, g, r, a))
    info = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    return info + bytes(data) + and_mask(rows, lambda p: p[3] >= 128)


def ico_image_8(rows):
    h, w = len(rows), len(rows[0])
    # Opaque pixels at full colour; the palette is the colours used (at most 256, merged if more).
    solid = [[(r, g, b) if a >= 128 else (0, 0, 0) for (r, g, b, a) in row] for row in rows]
    colours = sorted({c for row in solid for c in row})
    quant = 0
    while len(colours) > 256:
        quant += 1
        m = 0xFF & ~((1 << quant) - 1)
        solid = [[(r & m, g & m, b & m) for (r, g, b) in row] for row in solid]
        colours = sorted({c for row in solid for c in row})
    index = {c: i for i, c in enumerate(colours)}
    palette = bytearray()
    for (r, g, b) in colours + [(0, 0, 0)] * (256 - len(colours)):
        palette += bytes((b, g, r, 0))
    stride = (w + 3) & ~3
    data = bytearray()
    for row in reversed(solid):
        line = bytearray(index[c] for c in row)
        line += b"\0" * (stride - len(line))
        data += line
    info = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 8, 0, 0, 0, 0, 256, 0)
    return info + bytes(palette) + bytes(data) + and_mask(rows, lambda p: p[3] >= 128)


def ico(images):
    """images: list of (size, bitcount, payload)."""
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, bits, payload in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0 if bits != 4 else 16, 0, 1, bits, len(payload), offset)
        offset += len(payload)
    for _, _, payload in images:
        out += payload
    return bytes(out)


GREEN, DKGREEN = (40, 170, 60), (10, 100, 30)
PAPER, EDGE, TEXTLINE = (255, 255, 255), (90, 90, 90), (150, 150, 170)
GLASS, RIM, HANDLE = (190, 225, 250), (40, 40, 40), (120, 80, 40)
NAVY, BRISTLE, YELLOW = (20, 30, 120), (200, 150, 60), (250, 220, 30)


def start_glyph():
    return [
        (poly([(4, 2), (18, 11), (4, 20)]), DKGREEN),
        (poly([(5.3, 4.3), (16, 11), (5.3, 17.7)]), GREEN),
    ]


def setup_glyph():
    s = [
        (rect(2, 1, 14, 19), EDGE),
        (rect(3, 2, 13, 18), PAPER),
    ]
    for y in (5, 8, 11):
        s.append((rect(5, y, 11, y + 1), TEXTLINE))
    s += [
        (thick_line(15, 16, 18.5, 19.5, 3), HANDLE),
        (circle(13, 13, 5), RIM),
        (circle(13, 13, 3.6), GLASS),
    ]
    return s


def clear_glyph():
    return [
        (thick_line(2, 18.5, 13, 15.5, 4), YELLOW),
        (thick_line(12, 10, 20, 2, 2.6), NAVY),
        (poly([(8, 11), (12, 9), (15, 12), (12, 18), (7, 19)]), BRISTLE),
        (thick_line(9.5, 12, 13.5, 10, 1.6), NAVY),
    ]


BODY, BODYDARK, LENSRIM, LENS, LENSHI = (70, 75, 85), (35, 38, 45), (200, 200, 205), (30, 60, 120), (140, 180, 230)
FLASH, FLASHCORE = (255, 200, 0), (255, 250, 200)


def camera_icon():
    star = []
    cx, cy = 37, 10
    for k in range(16):
        r = 9.5 if k % 2 == 0 else 4.0
        a = math.pi * k / 8
        star.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return [
        (rect(9, 13, 20, 19, 1.5), BODYDARK),
        (rect(3, 16, 43, 42, 4), BODYDARK),
        (rect(4.5, 17.5, 41.5, 40.5, 3), BODY),
        (rect(32, 20, 38, 24, 1), FLASHCORE),
        (circle(22, 29, 10), LENSRIM),
        (circle(22, 29, 7.5), BODYDARK),
        (circle(22, 29, 6), LENS),
        (circle(19.5, 26.5, 2), LENSHI),
        (poly(star), FLASH),
        (circle(cx, cy, 3), FLASHCORE),
    ]


def main():
    os.makedirs(OUT, exist_ok=True)
    glyphs = [("start.bmp", 20, 22, start_glyph()), ("setup.bmp", 20, 21, setup_glyph()), ("clear.bmp", 22, 21, clear_glyph())]
    for name, w, h, shapes in glyphs:
        rows = flatten(render(w, h, (w, h), shapes), KEY)
        assert rows[-1][0] == KEY, name
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(bmp24(rows))
    images = []
    for size in (48, 32, 16):
        rows = render(size, size, (48, 48), camera_icon())
        images.append((size, 8, ico_image_8(rows)))
        images.append((size, 32, ico_image_32(rows)))
    with open(os.path.join(OUT, "veltrane.ico"), "wb") as f:
        f.write(ico(images))


if __name__ == "__main__":
    main()
