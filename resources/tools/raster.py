"""Tiny RGBA canvas for our generators: shapes are filled with 4x4
supersampling so edges come out smooth without any imaging library, and the
result is written as PNG (zlib) or handed to the ICO/CUR writer as rows."""

import math
import struct
import zlib

SUB = 4  # samples per pixel along each axis


def hex_color(text, alpha=255):
    text = text.lstrip("#")
    return (int(text[0:2], 16), int(text[2:4], 16), int(text[4:6], 16), alpha)


class Canvas:
    def __init__(self, width, height, background=(0, 0, 0, 0)):
        self.width = width
        self.height = height
        self.px = [list(background) for _ in range(width * height)]

    # -- compositing -------------------------------------------------------
    def _blend(self, x, y, color, coverage):
        if coverage <= 0:
            return
        p = self.px[y * self.width + x]
        a = color[3] / 255.0 * coverage
        da = p[3] / 255.0
        out_a = a + da * (1 - a)
        if out_a <= 0:
            return
        for i in range(3):
            p[i] = (color[i] * a + p[i] * da * (1 - a)) / out_a
        p[3] = out_a * 255.0

    def fill(self, inside, bbox, color):
        """Fill every pixel of bbox by the share of its subsamples for which
        inside(x, y) holds; coordinates are in pixels, (0,0) the top-left
        corner of the top-left pixel."""
        x0, y0, x1, y1 = bbox
        x0 = max(0, int(math.floor(x0)))
        y0 = max(0, int(math.floor(y0)))
        x1 = min(self.width, int(math.ceil(x1)))
        y1 = min(self.height, int(math.ceil(y1)))
        offsets = [(i + 0.5) / SUB for i in range(SUB)]
        total = SUB * SUB
        for y in range(y0, y1):
            for x in range(x0, x1):
                hits = 0
                for oy in offsets:
                    for ox in offsets:
                        if inside(x + ox, y + oy):
                            hits += 1
                if hits:
                    self._blend(x, y, color, hits / total)

    # -- shapes ------------------------------------------------------------
    def rect(self, x0, y0, x1, y1, color, radius=0.0):
        self.fill(rounded_rect(x0, y0, x1, y1, radius), (x0, y0, x1, y1), color)

    def ellipse(self, cx, cy, rx, ry, color):
        self.fill(ellipse(cx, cy, rx, ry), (cx - rx, cy - ry, cx + rx, cy + ry), color)

    def polygon(self, points, color):
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        self.fill(polygon(points), (min(xs), min(ys), max(xs), max(ys)), color)

    def line(self, xa, ya, xb, yb, width, color):
        """A straight stroke with square ends, drawn as a thin quad."""
        dx, dy = xb - xa, yb - ya
        length = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / length * width / 2, dx / length * width / 2
        self.polygon([(xa + nx, ya + ny), (xb + nx, yb + ny),
                      (xb - nx, yb - ny), (xa - nx, ya - ny)], color)

    # -- output ------------------------------------------------------------
    def rgba_rows(self):
        """Rows top to bottom, each a list of (r, g, b, a) bytes."""
        rows = []
        for y in range(self.height):
            row = []
            for x in range(self.width):
                p = self.px[y * self.width + x]
                row.append(tuple(max(0, min(255, int(round(v)))) for v in p))
            rows.append(row)
        return rows

    def png_bytes(self, opaque=False):
        rows = self.rgba_rows()
        raw = bytearray()
        for row in rows:
            raw.append(0)  # no filter: flat artwork compresses well anyway
            for r, g, b, a in row:
                raw.extend((r, g, b) if opaque else (r, g, b, a))
        color_type = 2 if opaque else 6

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, color_type, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))

    def save_png(self, path, opaque=False):
        with open(path, "wb") as f:
            f.write(self.png_bytes(opaque))


# -- inside tests ----------------------------------------------------------
def rounded_rect(x0, y0, x1, y1, r):
    r = min(r, (x1 - x0) / 2, (y1 - y0) / 2)

    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r + 1e-9
    return inside


def ellipse(cx, cy, rx, ry):
    def inside(x, y):
        return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0
    return inside


def polygon(points):
    n = len(points)

    def inside(x, y):
        hit = False
        j = n - 1
        for i in range(n):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def ring(outer, inner):
    return lambda x, y: outer(x, y) and not inner(x, y)
