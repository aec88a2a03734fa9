"""Small raster helpers for the icon generators: an RGB canvas with a few
drawing primitives, and writers for PNG and 24-bit BMP files. Standard
library only, so the generated files can be rebuilt anywhere."""

import struct
import zlib


class Canvas:
    def __init__(self, width, height, background=(255, 0, 255)):
        self.width = width
        self.height = height
        self.pixels = [[background] * width for _ in range(height)]

    def put(self, x, y, color):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = color

    def get(self, x, y):
        return self.pixels[y][x]

    def rect(self, x0, y0, x1, y1, color):
        """Fills the rectangle with both corners included."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, color)

    def frame(self, x0, y0, x1, y1, color):
        for x in range(x0, x1 + 1):
            self.put(x, y0, color)
            self.put(x, y1, color)
        for y in range(y0, y1 + 1):
            self.put(x0, y, color)
            self.put(x1, y, color)

    def hline(self, x0, x1, y, color):
        self.rect(min(x0, x1), y, max(x0, x1), y, color)

    def vline(self, x, y0, y1, color):
        self.rect(x, min(y0, y1), x, max(y0, y1), color)

    def line(self, x0, y0, x1, y1, color):
        """Bresenham line, both end points included."""
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.put(x0, y0, color)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def disc(self, cx, cy, r, color):
        """Filled circle around a possibly half-pixel centre."""
        for y in range(self.height):
            for x in range(self.width):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.put(x, y, color)

    def ring(self, cx, cy, r, color, width=1.0):
        for y in range(self.height):
            for x in range(self.width):
                d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                if r - width < d <= r:
                    self.put(x, y, color)

    def polygon(self, points, color):
        """Fills the polygon (pixel centres inside by the even-odd rule)."""
        n = len(points)
        for y in range(self.height):
            py = y + 0.5
            xs = []
            for i in range(n):
                (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
                if (ay <= py < by) or (by <= py < ay):
                    xs.append(ax + (py - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for a, b in zip(xs[0::2], xs[1::2]):
                for x in range(self.width):
                    if a <= x + 0.5 < b:
                        self.put(x, y, color)

    def blit(self, other, ox, oy):
        for y in range(other.height):
            for x in range(other.width):
                self.put(ox + x, oy + y, other.get(x, y))


def write_png(path, canvas, transparent=None):
    """RGB PNG, or RGBA with the pixels of colour `transparent` see-through."""
    if transparent is None:
        color_type = 2
        rows = [bytes(c for px in row for c in px) for row in canvas.pixels]
    else:
        color_type = 6
        rows = [bytes(c for px in row for c in (px + ((0,) if px == transparent else (255,)))) for row in canvas.pixels]
    raw = b"".join(b"\x00" + row for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, color_type, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write_bmp(path, canvas):
    """Uncompressed 24-bit bottom-up BMP."""
    stride = (canvas.width * 3 + 3) & ~3
    rows = []
    for row in reversed(canvas.pixels):
        data = b"".join(bytes((b, g, r)) for (r, g, b) in row)
        rows.append(data + b"\x00" * (stride - len(data)))
    image = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, canvas.width, canvas.height, 1, 24, 0, len(image), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(image), 0, 0, 14 + len(info))
    with open(path, "wb") as f:
        f.write(header + info + image)
