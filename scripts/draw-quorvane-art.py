#!/usr/bin/env python3
"""Draws Quorvane's tree and About box pictures and writes them as BMP and ICO files.

    scripts/draw-quorvane-art.py            writes into manager_app/res/

Run by hand when the art changes; the build uses the committed files. Pictures:
  tree_buttons.bmp  18 x 9, 24 bpp: the collapsed (plus) and expanded (minus)
                    buttons of the package tree, 9 x 9 each, on magenta
  package.ico       16 x 16 and 32 x 32, 32 bpp: the package icon of the tree rows
  about.bmp         244 x 78, 24 bpp: the About box picture
"""
import math
import os
import struct
import sys

MAGENTA = (255, 0, 255)


class Canvas:
    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width, self.height = width, height
        self.px = [[fill for _ in range(width)] for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            if len(colour) == 3:
                colour = colour + (255,)
            self.px[y][x] = colour

    def blend(self, x, y, colour, alpha):
        if not (0 <= x < self.width and 0 <= y < self.height) or alpha <= 0:
            return
        alpha = min(alpha, 1.0)
        r, g, b, a = self.px[y][x]
        base = a / 255.0
        out_a = alpha + base * (1 - alpha)
        if out_a <= 0:
            return
        mix = lambda c0, c1: int(round((c1 * alpha + c0 * base * (1 - alpha)) / out_a))
        self.px[y][x] = (mix(r, colour[0]), mix(g, colour[1]), mix(b, colour[2]), int(round(out_a * 255)))

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.put(x, y, colour)


def write_bmp24(path, canvas):
    row_bytes = (canvas.width * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(canvas.height - 1, -1, -1):
        row = bytearray()
        for x in range(canvas.width):
            r, g, b, _ = canvas.px[y][x]
            row += bytes((b, g, r))
        row += b"\0" * (row_bytes - len(row))
        pixels += row
    header = struct.pack("<IiiHHIIiiII", 40, canvas.width, canvas.height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(pixels), 0, 0, 14 + len(header))
    with open(path, "wb") as f:
        f.write(file_header + header + pixels)


def icon_image(canvas):
    w, h = canvas.width, canvas.height
    xor = bytearray()
    for y in range(h - 1, -1, -1):
        for x in range(w):
            r, g, b, a = canvas.px[y][x]
            xor += bytes((b, g, r, a))
    mask_row = ((w + 31) // 32) * 4
    andmask = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray(mask_row)
        for x in range(w):
            if canvas.px[y][x][3] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        andmask += row
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(xor) + len(andmask), 0, 0, 0, 0)
    return header + xor + andmask


def write_ico(path, canvases):
    images = [icon_image(c) for c in canvases]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for c, data in zip(canvases, images):
        out += struct.pack("<BBBBHHII", c.width % 256, c.height % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


def tree_buttons():
    c = Canvas(18, 9, MAGENTA + (255,))
    border = (120, 132, 150)
    sign = (30, 50, 90)
    for i, expanded in enumerate((False, True)):
        ox = i * 9
        for y in range(9):
            for x in range(9):
                on_edge = x in (0, 8) or y in (0, 8)
                corner = x in (0, 8) and y in (0, 8)
                if corner:
                    continue  # rounded corners stay transparent
                if on_edge:
                    c.put(ox + x, y, border)
                else:
                    # a soft top-to-bottom shade inside the box
                    v = 255 - (y - 1) * 5
                    c.put(ox + x, y, (v, v, min(255, v + 4)))
        for x in range(2, 7):
            c.put(ox + x, 4, sign)
        if not expanded:
            for y in range(2, 7):
                c.put(ox + 4, y, sign)
    return c


def package_icon(size):
    c = Canvas(size, size)
    s = size / 16.0
    def poly_fill(points, colour):
        ys = [p[1] for p in points]
        for y in range(int(min(ys)), int(math.ceil(max(ys))) + 1):
            for x in range(size):
                cx, cy = x + 0.5, y + 0.5
                inside = False
                j = len(points) - 1
                for i in range(len(points)):
                    xi, yi = points[i]
                    xj, yj = points[j]
                    if (yi > cy) != (yj > cy) and cx < (xj - xi) * (cy - yi) / (yj - yi) + xi:
                        inside = not inside
                    j = i
                if inside:
                    c.put(x, y, colour)
    # A box seen from the front and a little above: top, front and side faces.
    top = [(2 * s, 4.5 * s), (8 * s, 1.5 * s), (14 * s, 4.5 * s), (8 * s, 7.5 * s)]
    left = [(2 * s, 4.5 * s), (8 * s, 7.5 * s), (8 * s, 15 * s), (2 * s, 12 * s)]
    right = [(8 * s, 7.5 * s), (14 * s, 4.5 * s), (14 * s, 12 * s), (8 * s, 15 * s)]
    poly_fill(top, (246, 196, 104))
    poly_fill(left, (214, 140, 48))
    poly_fill(right, (178, 106, 30))
    # the tape over the lid and down the front
    tape = (58, 120, 200)
    poly_fill([(4.6 * s, 3.2 * s), (5.8 * s, 2.6 * s), (11.6 * s, 5.5 * s), (10.4 * s, 6.1 * s)], tape)
    poly_fill([(10.4 * s, 6.1 * s), (11.6 * s, 5.5 * s), (11.6 * s, 9.6 * s), (10.4 * s, 10.2 * s)], tape)
    # dark edges for shape at small sizes
    edge = (110, 64, 20)
    for i in range(int(7.5 * s), int(15 * s)):
        c.put(int(8 * s) - (1 if size > 16 else 0), i, edge)
    return c


# A 5 x 7 pixel font for the About picture's lettering.
FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "C": ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "G": ["01111", "10000", "10000", "10011", "10001", "10001", "01111"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "01010", "01010", "00100", "00100"],
    " ": ["00000"] * 7,
}


def lettering(c, text, x, y, scale, colour, spacing=1):
    for ch in text:
        glyph = FONT[ch]
        for gy, row in enumerate(glyph):
            for gx, bit in enumerate(row):
                if bit == "1":
                    c.rect(x + gx * scale, y + gy * scale, x + (gx + 1) * scale, y + (gy + 1) * scale, colour)
        x += (5 + spacing) * scale
    return x


def text_width(text, scale, spacing=1):
    return len(text) * (5 + spacing) * scale - spacing * scale


def about_picture():
    w, h = 244, 78
    c = Canvas(w, h)
    # a diagonal gradient from deep teal to night blue
    for y in range(h):
        for x in range(w):
            t = (x / (w - 1)) * 0.7 + (y / (h - 1)) * 0.3
            r = int(18 + (24 - 18) * t)
            g = int(96 + (44 - 96) * t)
            b = int(120 + (110 - 120) * t)
            c.put(x, y, (r, g, b))
    # faint rings behind the logo
    cx, cy = 39, 39
    for y in range(h):
        for x in range(w):
            d = math.hypot(x - cx, y - cy)
            for radius in (44, 58, 72):
                c.blend(x, y, (255, 255, 255), 0.10 * max(0.0, 1 - abs(d - radius)))
    # the logo: a ring with a tail, drawn antialiased
    for y in range(h):
        for x in range(w):
            d = math.hypot(x - cx, y - cy)
            c.blend(x, y, (255, 214, 102), max(0.0, min(1.0, 4.0 - abs(d - 20))))
            # the tail of the "Q"
            px, py = x - cx, y - cy
            along = (px + py) / math.sqrt(2)
            across = (px - py) / math.sqrt(2)
            if 12 <= along <= 30:
                c.blend(x, y, (255, 214, 102), max(0.0, min(1.0, 3.5 - abs(across))))
    for y in range(h):
        for x in range(w):
            if math.hypot(x - cx, y - cy) < 15.5:
                c.blend(x, y, (255, 255, 255), 0.18)
    # the product name and the maker
    name_x = 78
    lettering(c, "QUORVANE", name_x + 2, 20 + 2, 3, (10, 40, 60))
    lettering(c, "QUORVANE", name_x, 20, 3, (255, 255, 255))
    lettering(c, "PACKAGE MANAGER", name_x + 1, 48, 1, (200, 230, 240), spacing=2)
    # The About box shows the picture centred in a control 13 pixels smaller each
    # way: everything that matters stays 7 pixels inside the edges.
    lettering(c, "TOVRIN", w - text_width("TOVRIN", 1, 2) - 14, h - 18, 1, (255, 214, 102), spacing=2)
    # a thin gold rule under the name
    c.rect(name_x, 44, name_x + text_width("QUORVANE", 3), 45, (255, 214, 102))
    return c


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "manager_app", "res")
    os.makedirs(out, exist_ok=True)
    write_bmp24(os.path.join(out, "tree_buttons.bmp"), tree_buttons())
    write_ico(os.path.join(out, "package.ico"), [package_icon(16), package_icon(32)])
    write_bmp24(os.path.join(out, "about.bmp"), about_picture())


if __name__ == "__main__":
    main()
