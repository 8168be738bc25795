#!/usr/bin/env python3
"""Draws Tarnwick's icon and writes it in the two forms the program needs.

  tarnwick.ico  the window icon: one 99 x 99 image, 24 bits per pixel, with its AND mask
                (6 + 16 + 40 + 99 * 300 + 99 * 16 = 31,346 bytes), embedded as a Qt resource
  tarnwick.png  the same picture at 128 x 128 with an alpha channel, for the desktop's icon theme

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


def colour_at(u, v):
    """The colour (r, g, b) at (u, v), or None outside the tile."""
    if not inside_rounded(u, v, 0.18):
        return None
    # Tile: a vertical gradient from light to deep blue, with a thin darker rim.
    top, bottom = (70, 140, 220), (20, 60, 150)
    r, g, b = (int(top[i] + (bottom[i] - top[i]) * v) for i in range(3))
    if not inside_rounded((u - 0.04) / 0.92, (v - 0.04) / 0.92, 0.16):
        return (15, 40, 110)
    # Bytes: a 3 x 4 grid of small squares on the left.
    for row in range(4):
        for col in range(3):
            x0, y0 = 0.12 + col * 0.1, 0.22 + row * 0.15
            if x0 <= u < x0 + 0.075 and y0 <= v < y0 + 0.1:
                return (250, 200, 60) if (row + col) % 2 == 0 else (255, 235, 150)
    # Arrow from the bytes to the text.
    if 0.44 <= u < 0.54 and 0.47 <= v < 0.53:
        return (255, 255, 255)
    if 0.54 <= u < 0.62 and abs(v - 0.5) <= (0.62 - u) * 1.0:
        return (255, 255, 255)
    # Text: five lines of different lengths on the right.
    for line, length in enumerate((0.26, 0.22, 0.26, 0.24, 0.12)):
        y0 = 0.22 + line * 0.12
        if 0.66 <= u < 0.66 + length * 0.95 and y0 <= v < y0 + 0.06:
            return (255, 255, 255)
    return (r, g, b)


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


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    ico = ico_bytes(render(99))
    assert len(ico) == 31346, len(ico)
    with open(os.path.join(folder, 'tarnwick.ico'), 'wb') as f:
        f.write(ico)
    with open(os.path.join(folder, 'tarnwick.png'), 'wb') as f:
        f.write(png_bytes(render(128)))


if __name__ == '__main__':
    main()
