#!/usr/bin/python3
"""Draws the program's icon: a green worksheet with a blue XML badge.

Writes packaging/icons/excel2xml-SIZE.png for every size the desktop and
Windows use, and packaging/icons/excel2xml.ico holding all of them (32-bit
bitmaps with their masks up to 128 px and a PNG at 256 px, the layout every
Windows tool reads). Each size is drawn on its own, with fewer grid lines on
the small ones, so that 16 px stays sharp instead of being a scaled blur.

Needs python3-pil (Debian's Pillow). Run from anywhere:
    /usr/bin/python3 packaging/make_icon.py
"""

import io
import os
import struct

from PIL import Image, ImageDraw

SIZES = (16, 24, 32, 48, 64, 128, 256)
SUPERSAMPLE = 8

GREEN_DARK = (24, 128, 56, 255)
GREEN_GRID = (152, 208, 168, 255)
SHEET_WHITE = (255, 255, 255, 255)
BLUE = (25, 103, 210, 255)
WHITE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)

HERE = os.path.dirname(os.path.abspath(__file__))
OUT_DIR = os.path.join(HERE, "icons")


class Canvas:
    """Drawing in a 256-unit design space, snapped to the target's pixels."""

    def __init__(self, size):
        self.size = size
        self.scale = size * SUPERSAMPLE / 256.0
        self.image = Image.new("RGBA", (size * SUPERSAMPLE,) * 2, CLEAR)
        self.draw = ImageDraw.Draw(self.image)

    def px(self, units):
        """Design units to supersampled pixels, on a target pixel boundary."""
        return int(round(units * self.size / 256.0)) * SUPERSAMPLE

    def width(self, units, minimum_pixels=1):
        """A stroke width in supersampled pixels, at least one target pixel."""
        return max(minimum_pixels * SUPERSAMPLE,
                   int(round(units * self.scale)))

    def box(self, x0, y0, x1, y1):
        return [self.px(x0), self.px(y0), self.px(x1) - 1, self.px(y1) - 1]

    def stroke(self, points, units):
        """A polyline with round ends and joints."""
        w = self.width(units)
        pts = [(units_x * self.scale, units_y * self.scale)
               for units_x, units_y in points]
        self.draw.line(pts, fill=WHITE, width=w, joint="curve")
        r = w / 2.0
        for x, y in (pts[0], pts[-1]):
            self.draw.ellipse([x - r, y - r, x + r, y + r], fill=WHITE)

    def result(self):
        return self.image.resize((self.size, self.size), Image.LANCZOS)


def grid_for(size):
    """Columns and body rows of the worksheet drawn at `size` pixels."""
    if size <= 24:
        return 2, 2
    if size <= 48:
        return 3, 3
    return 3, 5


def draw_icon(size):
    c = Canvas(size)
    # The worksheet: a white page with a green frame, a green header row and
    # a light green grid.
    left, top, right, bottom = 12, 16, 180, 236
    radius = max(c.px(14), SUPERSAMPLE)
    frame = c.width(10)
    c.draw.rounded_rectangle(c.box(left, top, right, bottom), radius=radius,
                             fill=GREEN_DARK)
    inner = [c.px(left) + frame, c.px(top) + frame,
             c.px(right) - 1 - frame, c.px(bottom) - 1 - frame]
    c.draw.rectangle(inner, fill=SHEET_WHITE)
    header_bottom = c.px(top + 52)
    c.draw.rectangle([inner[0], inner[1], inner[2], header_bottom],
                     fill=GREEN_DARK)

    columns, rows = grid_for(size)
    line = c.width(6)
    for i in range(1, columns):
        x = inner[0] + (inner[2] - inner[0]) * i // columns
        x -= x % SUPERSAMPLE
        c.draw.rectangle([x, header_bottom, x + line - 1, inner[3]],
                         fill=GREEN_GRID)
    for j in range(1, rows):
        y = header_bottom + (inner[3] - header_bottom) * j // rows
        y -= y % SUPERSAMPLE
        c.draw.rectangle([inner[0], y, inner[2], y + line - 1],
                         fill=GREEN_GRID)

    # The badge: a blue disc in a clear ring over the sheet's lower right
    # corner, holding the XML brackets "</>" (just "<>" where the slash
    # would run into them).
    small = size <= 24
    cx, cy, r = (170, 170, 84) if small else (180, 180, 72)
    ring = c.width(10)
    s = c.scale
    c.draw.ellipse([(cx - r) * s - ring, (cy - r) * s - ring,
                    (cx + r) * s + ring, (cy + r) * s + ring], fill=CLEAR)
    c.draw.ellipse([(cx - r) * s, (cy - r) * s, (cx + r) * s, (cy + r) * s],
                   fill=BLUE)
    if small:
        pen, half, reach, tip = 18, 30, 26, 52
    else:
        pen, half, reach, tip = 16, 28, 20, 50
    c.stroke([(cx - tip + reach, cy - half), (cx - tip, cy),
              (cx - tip + reach, cy + half)], pen)
    c.stroke([(cx + tip - reach, cy - half), (cx + tip, cy),
              (cx + tip - reach, cy + half)], pen)
    if size >= 64:
        c.stroke([(cx + 8, cy - half - 4), (cx - 8, cy + half + 4)], pen)
    return c.result()


def ico_bitmap_entry(image):
    """A 32-bit BGRA bitmap with its AND mask, as an icon entry holds it."""
    width, height = image.size
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0,
                         0, 0, 0, 0, 0)
    pixels = image.load()
    color = bytearray()
    mask = bytearray()
    mask_stride = ((width + 31) // 32) * 4
    for y in range(height - 1, -1, -1):
        row_mask = bytearray(mask_stride)
        for x in range(width):
            r, g, b, a = pixels[x, y]
            color += bytes((b, g, r, a))
            if a == 0:
                row_mask[x // 8] |= 0x80 >> (x % 8)
        mask += row_mask
    return header + bytes(color) + bytes(mask)


def write_ico(path, images):
    entries = []
    for image in images:
        if image.size[0] >= 256:
            buffer = io.BytesIO()
            image.save(buffer, "PNG", optimize=True)
            entries.append((image.size[0], buffer.getvalue()))
        else:
            entries.append((image.size[0], ico_bitmap_entry(image)))
    out = bytearray(struct.pack("<HHH", 0, 1, len(entries)))
    offset = 6 + 16 * len(entries)
    for size, data in entries:
        dim = size if size < 256 else 0
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data),
                           offset)
        offset += len(data)
    for _, data in entries:
        out += data
    with open(path, "wb") as f:
        f.write(out)


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    images = []
    for size in SIZES:
        image = draw_icon(size)
        # No time stamps or other chunks: the same script gives the same bytes.
        image.save(os.path.join(OUT_DIR, "excel2xml-%d.png" % size), "PNG",
                   optimize=True)
        images.append(image)
    write_ico(os.path.join(OUT_DIR, "excel2xml.ico"), images)


if __name__ == "__main__":
    main()
