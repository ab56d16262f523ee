#!/usr/bin/env python3
"""Draws Lumidor's window-class icons: a lit doorway, gold on night blue.

    scripts/draw_lumidor_icons.py <output folder>

Writes Lumidor.ico (48 and 32 pixels, the large icon) and small.ico
(16 pixels), 32-bit images with alpha. Standard library only; each pixel is
sampled 4 x 4 times for smooth edges.
"""
import math
import struct
import sys
from pathlib import Path

SAMPLES = 4


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def rounded_square(x, y, radius):
    """Inside test of the square [0,1]^2 with rounded corners."""
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def door(x, y, left, right, bottom, top):
    """An arched doorway: a rectangle topped by a half circle."""
    if not (left <= x <= right and y <= bottom):
        return False
    r = (right - left) / 2
    arch_y = top + r
    if y >= arch_y:
        return True
    return (x - (left + r)) ** 2 + (y - arch_y) ** 2 <= r ** 2


def colour_at(x, y):
    """RGBA (0..1) of the design at (x, y) in the unit square, y downwards."""
    if not rounded_square(x, y, 0.2):
        return (0, 0, 0, 0)
    # Night-blue tile, lighter at the top.
    rgb = mix((0.16, 0.30, 0.62), (0.06, 0.10, 0.30), y)
    # Warm glow around the doorway.
    d = math.hypot((x - 0.5) / 0.42, (y - 0.62) / 0.5)
    rgb = mix(rgb, (0.98, 0.78, 0.32), max(0.0, 1 - d) ** 2 * 0.55)
    # Door frame (gold) and the light inside it (pale yellow to white).
    if door(x, y, 0.30, 0.70, 0.86, 0.16):
        rgb = (0.93, 0.66, 0.18)
        if door(x, y, 0.37, 0.63, 0.86, 0.24):
            rgb = mix((1.0, 0.98, 0.86), (1.0, 0.86, 0.45), (y - 0.24) / 0.62)
    # The light falling out onto the floor.
    if y > 0.86 and y < 0.92 and abs(x - 0.5) < 0.28 - (y - 0.86) * 1.5:
        rgb = mix(rgb, (1.0, 0.90, 0.55), 0.8)
    return rgb + (1.0,)


def render(size):
    pixels = []
    for row in range(size):
        line = []
        for col in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r, g, b, a = colour_at((col + (sx + 0.5) / SAMPLES) / size, (row + (sy + 0.5) / SAMPLES) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha > 0:
                rgb = [acc[i] / acc[3] for i in range(3)]
            else:
                rgb = [0, 0, 0]
            line.append(tuple(int(round(v * 255)) for v in rgb + [alpha]))
        pixels.append(line)
    return pixels


def icon_image(size):
    """One icon image: BITMAPINFOHEADER, bottom-up BGRA rows, AND mask."""
    pixels = render(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = b''.join(bytes((b, g, r, a)) for line in reversed(pixels) for (r, g, b, a) in line)
    mask_row = ((size + 31) // 32) * 4
    mask = bytearray()
    for line in reversed(pixels):
        bits = bytearray(mask_row)
        for col, (_, _, _, a) in enumerate(line):
            if a == 0:
                bits[col // 8] |= 0x80 >> (col % 8)
        mask += bits
    return header + xor + bytes(mask)


def write_icon(path, sizes):
    images = [icon_image(s) for s in sizes]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(sizes, images):
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    Path(path).write_bytes(out + b''.join(images))


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else '.')
    folder.mkdir(parents=True, exist_ok=True)
    write_icon(folder / 'Lumidor.ico', [48, 32])
    write_icon(folder / 'small.ico', [16])


if __name__ == '__main__':
    main()
