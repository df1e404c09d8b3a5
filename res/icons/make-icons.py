#!/usr/bin/env python3
"""Draws the program icon, a clapperboard, as 16x16, 32x32, 192x192 and 512x512 palette PNGs
(8 colours), a 512x512 maskable one (the board inside the safe circle on a full-bleed
background, for a phone's home screen) and an SVG of the same drawing.

Run once; the images are kept next to this script: python3 make-icons.py
"""
import math
import struct
import zlib

# Index 0 is transparent.
PALETTE = [
    (0, 0, 0),        # 0 transparent
    (16, 16, 20),     # 1 outline, black stripes
    (245, 245, 240),  # 2 white stripes, chalk lines
    (48, 52, 60),     # 3 slate
    (120, 124, 132),  # 4 hinge
    (230, 170, 40),   # 5 amber stripe
    (70, 76, 88),     # 6 slate highlight
    (200, 60, 50),    # 7 red dot
    (31, 58, 95),     # 8 maskable background, the page's accent
]


def draw(size):
    k = size / 32.0
    outline = size >= 32  # too small to outline the stripes
    px = [[0] * size for _ in range(size)]

    def put(x, y, c):
        if 0 <= x < size and 0 <= y < size:
            px[y][x] = c

    left, right = round(3 * k), round(29 * k) - 1
    # The body: a slate with chalk lines and an outline.
    top, bottom = round(16 * k), round(29 * k) - 1
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            edge = x in (left, right) or y in (top, bottom)
            put(x, y, 1 if edge else (6 if y == top + 1 else 3))
    for line_y in (round(21 * k), round(25 * k)):
        for x in range(left + round(3 * k), right - round(2 * k)):
            put(x, line_y, 2)
    put(right - round(3 * k), bottom - round(3 * k), 7)

    # The fixed bar with diagonal stripes.
    bar_top, bar_bottom = round(12 * k) - (0 if outline else 1), round(16 * k) - 1
    stripe = max(2, round(4 * k))
    for y in range(bar_top, bar_bottom + 1):
        for x in range(left, right + 1):
            edge = outline and (y in (bar_top, bar_bottom) or x in (left, right))
            put(x, y, 1 if edge else (2 if ((x + y) // stripe) % 2 == 0 else 1))

    # The clapper, raised from its hinge at the left.
    hx, hy = 3.5 * k, 11.0 * k - (0 if outline else 1.5)
    ex, ey = 29.0 * k, 3.5 * k
    dx, dy = ex - hx, ey - hy
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length
    half = 2.2 * k + 0.3
    for y in range(size):
        for x in range(size):
            cx, cy = x + 0.5 - hx, y + 0.5 - hy
            t = cx * ux + cy * uy
            d = -cx * uy + cy * ux
            if 0 <= t <= length and abs(d) <= half:
                edge = outline and (abs(d) > half - 1.0 or t > length - 1.0)
                band = int(t // stripe) % 2
                put(x, y, 1 if edge else (5 if band == 0 else 1))
    # The hinge.
    r = max(1.0, 1.6 * k)
    for y in range(size):
        for x in range(size):
            if math.hypot(x + 0.5 - hx - 0.5, y + 0.5 - hy - 0.5) <= r:
                put(x, y, 4)
    return px


def maskable(size):
    # A maskable icon may be cut to any shape inside the central 80% circle: the board is
    # drawn at 60% of the size in the middle, on a background that fills every pixel.
    inner = round(size * 0.6)
    board = draw(inner)
    offset = (size - inner) // 2
    px = [[8] * size for _ in range(size)]
    for y, row in enumerate(board):
        for x, c in enumerate(row):
            if c:
                px[y + offset][x + offset] = c
    return px


SVG = """<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32" width="512" height="512">
<title>Quendrix</title>
<rect x="3" y="16" width="26" height="13" fill="#30343c" stroke="#101014" stroke-width="1"/>
<path d="M6 21.5h21M6 25.5h21" stroke="#f5f5f0" stroke-width="1"/>
<circle cx="25.5" cy="25.5" r="0.8" fill="#c83c32"/>
<rect x="3" y="12" width="26" height="4" fill="#f5f5f0" stroke="#101014" stroke-width="1"/>
<path d="M7 12l4 4M15 12l4 4M23 12l4 4" stroke="#101014" stroke-width="3"/>
<g transform="rotate(-14.7 3.5 11)">
<rect x="3.5" y="8.8" width="26.3" height="4.4" fill="#e6aa28" stroke="#101014" stroke-width="1"/>
<path d="M9.5 8.8v4.4M17.5 8.8v4.4M25.5 8.8v4.4" stroke="#101014" stroke-width="4"/>
</g>
<circle cx="4" cy="11.5" r="1.6" fill="#787c84"/>
</svg>
"""


def png(pixels):
    height, width = len(pixels), len(pixels[0])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in pixels)
    header = struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)
    palette = b"".join(bytes(c) for c in PALETTE)
    alpha = bytes([0] + [255] * (len(PALETTE) - 1))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"PLTE", palette) +
            chunk(b"tRNS", alpha) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    for size in (16, 32, 192, 512):
        with open(f"quendrix-{size}.png", "wb") as out:
            out.write(png(draw(size)))
    with open("quendrix-maskable.png", "wb") as out:
        out.write(png(maskable(512)))
    with open("quendrix.svg", "w", encoding="utf-8") as out:
        out.write(SVG)
