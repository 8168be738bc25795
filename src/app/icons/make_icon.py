#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws Tarnwick's icon and writes it in the two forms the program needs.

  tarnwick.ico  the window icon: one 99 x 99 image, 24 bits per pixel, with its AND mask
                (6 + 16 + 40 + 99 * 300 + 99 * 16 = 31,346 bytes), embedded as a Qt resource
  tarnwick.png  the same picture at 128 x 128 with an alpha channel, for the desktop's icon theme
  tarnwick-48.png  the same at 48 x 48, the size desktops look for first
  tarnwick.svg  the same picture as scalable shapes, drawn from the same measures

The picture: a rounded blue tile; on the left a grid of bytes, on the right lines of text, with an arrow
between them. Usage: make_icon.py [output folder] (default: this script's folder).
"""
import os
import struct
import sys
import zlib

SAMPLES = 4  # samples per pixel along each axis


def inside_rounded(u, v, radius):
    """Whether (u, v) in the unit square lies in the square with corners rounded by `radius`."""
    cu = min(max(u, radius), 1 - radius)
    cv = min(max(v, radius), 1 - radius)
    return (u - cu) ** 2 + (v - cv) ** 2 <= radius * radius


# The picture's measures, in units of the tile's side, shared by the raster images and the SVG.
TILE_RADIUS = 0.18
RIM = 0.04  # the width of the darker rim
RIM_COLOUR = (15, 40, 110)
TILE_TOP, TILE_BOTTOM = (70, 140, 220), (20, 60, 150)
# Bytes: a 3 x 4 grid of small squares on the left, in two alternating yellows.
BYTE_COLUMNS, BYTE_ROWS = 3, 4
BYTE_X, BYTE_Y, BYTE_STEP_X, BYTE_STEP_Y, BYTE_W, BYTE_H = 0.12, 0.22, 0.1, 0.15, 0.075, 0.1
BYTE_COLOURS = ((250, 200, 60), (255, 235, 150))
# Arrow from the bytes to the text: a shaft and a head whose tip is at (ARROW_TIP, 0.5).
SHAFT_X0, SHAFT_X1, SHAFT_Y0, SHAFT_Y1 = 0.44, 0.54, 0.47, 0.53
ARROW_TIP = 0.62
# Text: five lines of different lengths on the right.
LINE_X, LINE_Y, LINE_STEP, LINE_H, LINE_SCALE = 0.66, 0.22, 0.12, 0.06, 0.95
LINE_LENGTHS = (0.26, 0.22, 0.26, 0.24, 0.12)
WHITE = (255, 255, 255)


def tile_colour(v):
    """The tile's gradient at height v."""
    return tuple(int(TILE_TOP[i] + (TILE_BOTTOM[i] - TILE_TOP[i]) * v) for i in range(3))


def colour_at(u, v):
    """The colour (r, g, b) at (u, v), or None outside the tile."""
    if not inside_rounded(u, v, TILE_RADIUS):
        return None
    if not inside_rounded((u - RIM) / (1 - 2 * RIM), (v - RIM) / (1 - 2 * RIM), 0.16):
        return RIM_COLOUR
    for row in range(BYTE_ROWS):
        for col in range(BYTE_COLUMNS):
            x0, y0 = BYTE_X + col * BYTE_STEP_X, BYTE_Y + row * BYTE_STEP_Y
            if x0 <= u < x0 + BYTE_W and y0 <= v < y0 + BYTE_H:
                return BYTE_COLOURS[(row + col) % 2]
    if SHAFT_X0 <= u < SHAFT_X1 and SHAFT_Y0 <= v < SHAFT_Y1:
        return WHITE
    if SHAFT_X1 <= u < ARROW_TIP and abs(v - 0.5) <= (ARROW_TIP - u) * 1.0:
        return WHITE
    for line, length in enumerate(LINE_LENGTHS):
        y0 = LINE_Y + line * LINE_STEP
        if LINE_X <= u < LINE_X + length * LINE_SCALE and y0 <= v < y0 + LINE_H:
            return WHITE
    return tile_colour(v)


def render(size):
    """Rows of (r, g, b, coverage 0..255) pixels, top row first."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0, 0, 0]
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((x + (sx + 0.5) / SAMPLES) / size, (y + (sy + 0.5) / SAMPLES) / size)
                    if c is not None:
                        hits += 1
                        for i in range(3):
                            acc[i] += c[i]
            if hits == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(a / hits) for a in acc) + (round(255 * hits / SAMPLES ** 2),))
        rows.append(row)
    return rows


def ico_bytes(rows):
    """A Windows icon file holding `rows` as one 24-bit image with an AND mask."""
    size = len(rows)
    colour_stride = (size * 3 + 3) // 4 * 4
    mask_stride = ((size + 7) // 8 + 3) // 4 * 4
    colour, mask = bytearray(), bytearray()
    for row in reversed(rows):  # bottom row first
        line = bytearray()
        bits = bytearray(mask_stride)
        for x, (r, g, b, a) in enumerate(row):
            transparent = a < 128
            line += bytes((0, 0, 0)) if transparent else bytes((b, g, r))
            if transparent:
                bits[x // 8] |= 0x80 >> (x % 8)
        colour += line + bytes(colour_stride - len(line))
        mask += bits
    image = struct.pack('<IiiHHIIiiII', 40, size, 2 * size, 1, 24, 0, len(colour) + len(mask),
                        0, 0, 0, 0) + colour + mask
    header = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', size, size, 0, 0, 1, 24, len(image), 6 + 16)
    return header + entry + image


def png_bytes(rows):
    """A PNG file holding `rows` as 8-bit RGBA."""
    size = len(rows)
    raw = b''.join(b'\0' + bytes(c for pixel in row for c in pixel) for row in rows)

    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def svg_text(size=128):
    """The picture as an SVG document of `size` x `size` pixels."""
    def n(value):
        return f'{value * size:.2f}'.rstrip('0').rstrip('.')

    def rgb(colour):
        return '#%02x%02x%02x' % colour

    inner = 1 - 2 * RIM
    shapes = [
        f'<rect width="{n(1)}" height="{n(1)}" rx="{n(TILE_RADIUS)}" fill="{rgb(RIM_COLOUR)}"/>',
        f'<rect x="{n(RIM)}" y="{n(RIM)}" width="{n(inner)}" height="{n(inner)}" '
        f'rx="{n(0.16 * inner)}" fill="url(#tile)"/>',
    ]
    for row in range(BYTE_ROWS):
        for col in range(BYTE_COLUMNS):
            shapes.append(f'<rect x="{n(BYTE_X + col * BYTE_STEP_X)}" y="{n(BYTE_Y + row * BYTE_STEP_Y)}" '
                          f'width="{n(BYTE_W)}" height="{n(BYTE_H)}" '
                          f'fill="{rgb(BYTE_COLOURS[(row + col) % 2])}"/>')
    head = ARROW_TIP - SHAFT_X1
    shapes.append(f'<path d="M{n(SHAFT_X0)} {n(SHAFT_Y0)}H{n(SHAFT_X1)}V{n(0.5 - head)}'
                  f'L{n(ARROW_TIP)} {n(0.5)}L{n(SHAFT_X1)} {n(0.5 + head)}V{n(SHAFT_Y1)}H{n(SHAFT_X0)}Z" '
                  f'fill="{rgb(WHITE)}"/>')
    for line, length in enumerate(LINE_LENGTHS):
        shapes.append(f'<rect x="{n(LINE_X)}" y="{n(LINE_Y + line * LINE_STEP)}" '
                      f'width="{n(length * LINE_SCALE)}" height="{n(LINE_H)}" fill="{rgb(WHITE)}"/>')
    body = '\n  '.join(shapes)
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<!-- SPDX-License-Identifier: MIT -->\n'
            f'<!-- Written by make_icon.py: change the script, not this file. -->\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
            f'viewBox="0 0 {size} {size}">\n'
            f'  <defs>\n'
            f'    <linearGradient id="tile" x1="0" y1="0" x2="0" y2="{size}" gradientUnits="userSpaceOnUse">\n'
            f'      <stop offset="0" stop-color="{rgb(TILE_TOP)}"/>\n'
            f'      <stop offset="1" stop-color="{rgb(TILE_BOTTOM)}"/>\n'
            f'    </linearGradient>\n'
            f'  </defs>\n'
            f'  {body}\n'
            f'</svg>\n')


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    ico = ico_bytes(render(99))
    assert len(ico) == 31346, len(ico)
    with open(os.path.join(folder, 'tarnwick.ico'), 'wb') as f:
        f.write(ico)
    with open(os.path.join(folder, 'tarnwick.png'), 'wb') as f:
        f.write(png_bytes(render(128)))
    with open(os.path.join(folder, 'tarnwick-48.png'), 'wb') as f:
        f.write(png_bytes(render(48)))
    with open(os.path.join(folder, 'tarnwick.svg'), 'w', encoding='ascii') as f:
        f.write(svg_text())


if __name__ == '__main__':
    main()
