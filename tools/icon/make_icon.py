#!/usr/bin/env python3
"""Draws Tarnivex's icon, a rising price line on a blue tile, into a Windows .ico file:
one 32-bit image per size Windows asks for at 100 % to 200 % scale (title bar, taskbar,
Alt+Tab, Explorer), each drawn at its own size with 4x4 supersampling. The same input gives
the same bytes, so the release stays reproducible.

  make_icon.py OUT.ico
"""
import struct
import sys

SIZES = [16, 20, 24, 32, 40, 48, 64]
TILE = (0x1F, 0x5F, 0xA8)   # blue
LINE = (0xFF, 0xFF, 0xFF)
# The price line in unit coordinates (0..1, y down): a dip, then a rise to the top right.
POINTS = [(0.16, 0.66), (0.38, 0.48), (0.54, 0.60), (0.84, 0.28)]


def inside_tile(x, y):
    """Inside the tile: a square with rounded corners, a little inside the image's edge."""
    low, high, radius = 0.02, 0.98, 0.16
    if not (low <= x <= high and low <= y <= high):
        return False
    cx = min(max(x, low + radius), high - radius)
    cy = min(max(y, low + radius), high - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def near_line(x, y, half_width):
    for (ax, ay), (bx, by) in zip(POINTS, POINTS[1:]):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        if (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= half_width ** 2:
            return True
    ex, ey = POINTS[-1]
    return (x - ex) ** 2 + (y - ey) ** 2 <= (half_width * 1.9) ** 2


def image(size):
    """BGRA rows, bottom row first, as a DIB holds them."""
    half_width = max(0.055, 1.1 / size)  # at least about a pixel wide at the smallest sizes
    rows = []
    for row in range(size - 1, -1, -1):
        out = bytearray()
        for col in range(size):
            tile = line = 0
            for sy in range(4):
                for sx in range(4):
                    x, y = (col + (sx + 0.5) / 4) / size, (row + (sy + 0.5) / 4) / size
                    if inside_tile(x, y):
                        tile += 1
                        line += near_line(x, y, half_width)
            if tile == 0:
                out += b"\0\0\0\0"
                continue
            f = line / tile
            rgb = [round(TILE[i] * (1 - f) + LINE[i] * f) for i in range(3)]
            out += bytes([rgb[2], rgb[1], rgb[0], round(255 * tile / 16)])
        rows.append(bytes(out))
    pixels = b"".join(rows)
    mask_row = ((size + 31) // 32) * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + mask_row * size, 0, 0, 0, 0)
    return header + pixels + b"\0" * (mask_row * size)


def main():
    images = [image(s) for s in SIZES]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, blob in zip(SIZES, images):
        data += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    data += b"".join(images)
    with open(sys.argv[1], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
