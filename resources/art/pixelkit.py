# Small raster kit for the OSD pictures: anti-aliased shapes from signed distances, a 5 x 7 pixel
# font, the dark outline of the icon style, 5-5-5 colour quantisation and a GIF89a writer.
# Python 3 standard library only, so the pictures can be rebuilt anywhere.

import math

# The OSD composes in 5-5-5 pixels; colours are kept at that precision so that what the GIF holds
# is exactly what the display shows.
COLOR_KEY = (0, 8, 0)  # the OSD's transparent colour (COLORREF 0x000800)
# 5-5-5 values that an opaque pixel must never take: the colour keys of the panels' image rows
# (0x000800 and 0x000000) and of the menu's text rows (0x000008).
FORBIDDEN_555 = {(0, 1, 0), (0, 0, 0), (1, 0, 0)}

OUTLINE = (18, 22, 30)


def to555(rgb):
    return tuple(v >> 3 for v in rgb)


def quantise(rgb):
    """Rounds a colour to the 5-5-5 grid (stored as the 8-bit expansion of each 5-bit level)."""
    out = []
    for v in rgb:
        level = max(0, min(31, int(round(v * 31.0 / 255.0))))
        out.append((level << 3) | (level >> 2))
    if to555(out) in FORBIDDEN_555:
        out = [8, 8, 8]  # level 1 everywhere: still near black, never a key
    return tuple(out)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


# ---------------------------------------------------------------------------------------------
# Signed distance functions (negative inside), in pixel units. Pixel (i, j) covers
# [i, i + 1) x [j, j + 1); its centre is (i + 0.5, j + 0.5).


def sd_circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def sd_ring(cx, cy, r, w):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - w / 2.0


def sd_box(x0, y0, x1, y1, r=0.0):
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hx, hy = (x1 - x0) / 2.0 - r, (y1 - y0) / 2.0 - r

    def f(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - r

    return f


def _segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def sd_line(ax, ay, bx, by, w):
    return lambda x, y: _segment_distance(x, y, ax, ay, bx, by) - w / 2.0


def sd_polyline(points, w):
    segments = list(zip(points, points[1:]))
    return lambda x, y: min(_segment_distance(x, y, a[0], a[1], b[0], b[1]) for a, b in segments) - w / 2.0


def sd_polygon(points):
    n = len(points)

    def f(x, y):
        d = min(
            _segment_distance(x, y, points[i][0], points[i][1], points[(i + 1) % n][0], points[(i + 1) % n][1])
            for i in range(n)
        )
        inside = False
        j = n - 1
        for i in range(n):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                inside = not inside
            j = i
        return -d if inside else d

    return f


def sd_arc(cx, cy, r, w, a0, a1):
    """A ring segment from angle a0 to a1 (degrees, 0 = right, 90 = down), with round caps."""
    t0, t1 = math.radians(a0), math.radians(a1)
    e0 = (cx + r * math.cos(t0), cy + r * math.sin(t0))
    e1 = (cx + r * math.cos(t1), cy + r * math.sin(t1))
    span = (t1 - t0) % (2 * math.pi)

    def f(x, y):
        angle = (math.atan2(y - cy, x - cx) - t0) % (2 * math.pi)
        if angle <= span:
            return abs(math.hypot(x - cx, y - cy) - r) - w / 2.0
        return min(math.hypot(x - e0[0], y - e0[1]), math.hypot(x - e1[0], y - e1[1])) - w / 2.0

    return f


def sd_union(*fs):
    return lambda x, y: min(f(x, y) for f in fs)


def sd_subtract(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def sd_intersect(a, b):
    return lambda x, y: max(a(x, y), b(x, y))


# ---------------------------------------------------------------------------------------------
# 5 x 7 pixel font (capitals, digits and a few signs); 'bold' doubles every stroke to the right.

_FONT_ROWS = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "Y": ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "6": ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
    ".": ["00000", "00000", "00000", "00000", "00000", "01100", "01100"],
    "+": ["00000", "00100", "00100", "11111", "00100", "00100", "00000"],
    "-": ["00000", "00000", "00000", "11111", "00000", "00000", "00000"],
    " ": ["00000"] * 7,
}
# Narrow glyphs keep their own width in text runs.
_NARROW = {".": 2, "1": 3, "I": 3}


def _glyph_columns(ch):
    rows = _FONT_ROWS[ch]
    if ch in _NARROW:
        first = min(r.find("1") for r in rows if "1" in r)
        rows = [r[first:first + _NARROW[ch]] for r in rows]
    return rows


def text_width(text, scale=1, bold=False, spacing=1):
    width = 0
    for i, ch in enumerate(text):
        w = len(_glyph_columns(ch)[0]) + (1 if bold else 0)
        width += w * scale + (spacing * scale if i + 1 < len(text) else 0)
    return width


def text_pixels(text, x, y, scale=1, bold=False, spacing=1):
    """The pixels (px, py) set by the text with its top-left corner at (x, y)."""
    pixels = set()
    cursor = x
    for ch in text:
        rows = _glyph_columns(ch)
        for ry, row in enumerate(rows):
            for rx, bit in enumerate(row):
                if bit != "1":
                    continue
                for dx in range(2 if bold else 1):
                    for sy in range(scale):
                        for sx in range(scale):
                            pixels.add((cursor + (rx + dx) * scale + sx, y + ry * scale + sy))
        cursor += (len(rows[0]) + (1 if bold else 0) + spacing) * scale
    return pixels


# ---------------------------------------------------------------------------------------------
# Layers: premultiplied RGBA floats.


class Layer:
    def __init__(self, width, height):
        self.w = width
        self.h = height
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def _over(self, i, color, cov):
        if cov <= 0.0:
            return
        p = self.px[i]
        k = 1.0 - cov
        p[0] = color[0] * cov + p[0] * k
        p[1] = color[1] * cov + p[1] * k
        p[2] = color[2] * cov + p[2] * k
        p[3] = cov + p[3] * k

    def _erase(self, i, cov):
        if cov <= 0.0:
            return
        p = self.px[i]
        k = 1.0 - cov
        p[0] *= k
        p[1] *= k
        p[2] *= k
        p[3] *= k

    def shape(self, sd, color, bbox=None, erase=False):
        """Paints the shape whose signed distance is sd; color may be a function of (x, y)."""
        x0, y0, x1, y1 = bbox if bbox else (0, 0, self.w, self.h)
        x0, y0 = max(0, int(math.floor(x0)) - 1), max(0, int(math.floor(y0)) - 1)
        x1, y1 = min(self.w, int(math.ceil(x1)) + 1), min(self.h, int(math.ceil(y1)) + 1)
        for py in range(y0, y1):
            for px in range(x0, x1):
                cx, cy = px + 0.5, py + 0.5
                cov = max(0.0, min(1.0, 0.5 - sd(cx, cy)))
                if cov <= 0.0:
                    continue
                i = py * self.w + px
                if erase:
                    self._erase(i, cov)
                else:
                    self._over(i, color(cx, cy) if callable(color) else color, cov)
        return self

    # Shorthands with their bounding boxes.
    def circle(self, cx, cy, r, color, erase=False):
        return self.shape(sd_circle(cx, cy, r), color, (cx - r, cy - r, cx + r, cy + r), erase)

    def ring(self, cx, cy, r, w, color, erase=False):
        e = r + w
        return self.shape(sd_ring(cx, cy, r, w), color, (cx - e, cy - e, cx + e, cy + e), erase)

    def box(self, x0, y0, x1, y1, color, r=0.0, erase=False):
        return self.shape(sd_box(x0, y0, x1, y1, r), color, (x0, y0, x1, y1), erase)

    def frame(self, x0, y0, x1, y1, w, color, r=0.0):
        """A rectangle outline of stroke w whose outer edge is (x0, y0, x1, y1)."""
        outer = sd_box(x0, y0, x1, y1, r)
        inner = sd_box(x0 + w, y0 + w, x1 - w, y1 - w, max(0.0, r - w))
        return self.shape(sd_subtract(outer, inner), color, (x0, y0, x1, y1))

    def line(self, ax, ay, bx, by, w, color, erase=False):
        e = w
        return self.shape(sd_line(ax, ay, bx, by, w), color,
                          (min(ax, bx) - e, min(ay, by) - e, max(ax, bx) + e, max(ay, by) + e), erase)

    def polyline(self, points, w, color, erase=False):
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        return self.shape(sd_polyline(points, w), color, (min(xs) - w, min(ys) - w, max(xs) + w, max(ys) + w), erase)

    def polygon(self, points, color, erase=False):
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        return self.shape(sd_polygon(points), color, (min(xs), min(ys), max(xs), max(ys)), erase)

    def arc(self, cx, cy, r, w, a0, a1, color, erase=False):
        e = r + w
        return self.shape(sd_arc(cx, cy, r, w, a0, a1), color, (cx - e, cy - e, cx + e, cy + e), erase)

    def pixels(self, points, color):
        for (x, y) in points:
            if 0 <= x < self.w and 0 <= y < self.h:
                self._over(y * self.w + x, color, 1.0)
        return self

    def text(self, text, x, y, color, scale=1, bold=False, spacing=1):
        return self.pixels(text_pixels(text, x, y, scale, bold, spacing), color)

    def text_centred(self, text, cx, cy, color, scale=1, bold=False, spacing=1):
        w = text_width(text, scale, bold, spacing)
        h = 7 * scale
        return self.text(text, int(round(cx - w / 2.0)), int(round(cy - h / 2.0)), color, scale, bold, spacing)

    def alpha(self, x, y):
        return self.px[y * self.w + x][3]

    def over(self, other, dx=0, dy=0):
        """Composites another layer over this one."""
        for y in range(other.h):
            ty = y + dy
            if not 0 <= ty < self.h:
                continue
            for x in range(other.w):
                tx = x + dx
                if not 0 <= tx < self.w:
                    continue
                s = other.px[y * other.w + x]
                if s[3] <= 0.0:
                    continue
                d = self.px[ty * self.w + tx]
                k = 1.0 - s[3]
                d[0] = s[0] + d[0] * k
                d[1] = s[1] + d[1] * k
                d[2] = s[2] + d[2] * k
                d[3] = s[3] + d[3] * k
        return self

    def outlined(self, color=OUTLINE, threshold=0.4):
        """This layer over a one-pixel dark outline that follows its shape (8-neighbourhood)."""
        solid = [p[3] >= threshold for p in self.px]
        result = Layer(self.w, self.h)
        for y in range(self.h):
            for x in range(self.w):
                near = False
                for ny in range(max(0, y - 1), min(self.h, y + 2)):
                    for nx in range(max(0, x - 1), min(self.w, x + 2)):
                        if solid[ny * self.w + nx]:
                            near = True
                            break
                    if near:
                        break
                if near:
                    result.px[y * self.w + x] = [color[0], color[1], color[2], 1.0]
        return result.over(self)

    def crop(self, x0, y0, w, h):
        out = Layer(w, h)
        for y in range(h):
            for x in range(w):
                if 0 <= x + x0 < self.w and 0 <= y + y0 < self.h:
                    out.px[y * w + x] = list(self.px[(y + y0) * self.w + x + x0])
        return out


def hstrip(cells):
    """Puts equal cells side by side: the picture strip of a multi-cell item."""
    w, h = cells[0].w, cells[0].h
    out = Layer(w * len(cells), h)
    for n, cell in enumerate(cells):
        assert (cell.w, cell.h) == (w, h)
        out.over(cell, n * w, 0)
    return out


# ---------------------------------------------------------------------------------------------
# From layer to palette picture.


_BAYER4 = ((0, 8, 2, 10), (12, 4, 14, 6), (3, 11, 1, 9), (15, 7, 13, 5))


def to_indexed(layer, threshold=0.5, dither=False):
    """Index 0 is the transparent colour (the colour key); opaque pixels take 5-5-5 colours,
    optionally with ordered dithering (for large gradients, which would band)."""
    colors = {}
    pixels = []
    for i, p in enumerate(layer.px):
        if p[3] < threshold:
            pixels.append(None)
            continue
        offset = 0.0
        if dither:
            offset = (_BAYER4[(i // layer.w) % 4][(i % layer.w) % 4] / 16.0 - 0.5) * 255.0 / 31.0
        rgb = quantise(tuple(min(255.0, max(0.0, c / p[3] + offset)) for c in p[:3]))
        colors[rgb] = colors.get(rgb, 0) + 1
        pixels.append(rgb)
    palette = [COLOR_KEY] + sorted(colors, key=lambda c: (-colors[c], c))
    if len(palette) > 256:
        palette, mapping = reduce_palette(colors, 255)
        pixels = [None if c is None else mapping[c] for c in pixels]
        palette = [COLOR_KEY] + palette
    index = {c: i for i, c in enumerate(palette)}
    return [0 if c is None else index[c] for c in pixels], palette


def reduce_palette(counts, limit):
    """Median cut over the colours weighted by use; returns (palette, colour -> palette colour)."""
    boxes = [list(counts)]
    while len(boxes) < limit:
        boxes.sort(key=lambda b: -_box_extent(b)[0])
        extent, channel = _box_extent(boxes[0])
        if extent == 0:
            break
        box = sorted(boxes.pop(0), key=lambda c: c[channel])
        total = sum(counts[c] for c in box)
        acc = 0
        cut = 1
        for i, c in enumerate(box):
            acc += counts[c]
            if acc * 2 >= total:
                cut = max(1, min(len(box) - 1, i + 1))
                break
        boxes += [box[:cut], box[cut:]]
    palette = []
    mapping = {}
    for box in boxes:
        total = sum(counts[c] for c in box)
        mean = quantise(tuple(sum(c[k] * counts[c] for c in box) / total for k in range(3)))
        palette.append(mean)
        for c in box:
            mapping[c] = mean
    palette = sorted(set(palette))
    return palette, mapping


def _box_extent(box):
    best = (0, 0)
    for k in range(3):
        values = [c[k] for c in box]
        best = max(best, (max(values) - min(values), k))
    return best


# ---------------------------------------------------------------------------------------------
# GIF89a writer.


def _lzw(indices, min_code_size):
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bits = 0
    nbits = 0

    def emit(code, width):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    width = min_code_size + 1
    table = {(i,): i for i in range(clear)}
    next_code = end + 1
    emit(clear, width)
    current = ()
    for value in indices:
        candidate = current + (value,)
        if candidate in table:
            current = candidate
            continue
        emit(table[current], width)
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table = {(i,): i for i in range(clear)}
            next_code = end + 1
            width = min_code_size + 1
        current = (value,)
    if current:
        emit(table[current], width)
    emit(end, width)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def _table_bytes(palette):
    size = 2
    while size < len(palette):
        size *= 2
    data = bytearray()
    for c in palette + [(0, 0, 0)] * (size - len(palette)):
        data += bytes(c)
    return bytes(data), size.bit_length() - 2  # the packed 'size' field: 2^(n+1) entries


def _sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def gif_bytes(width, height, frames, global_palette=None):
    """frames: dicts with 'indices', 'width', 'height' and optional 'left', 'top', 'palette'
    (a local colour table), 'transparent' (an index), 'delay' (hundredths), 'disposal'."""
    out = bytearray(b"GIF89a")
    out += width.to_bytes(2, "little") + height.to_bytes(2, "little")
    if global_palette:
        table, size_field = _table_bytes(global_palette)
        out += bytes([0x80 | 0x70 | size_field, 0, 0]) + table
    else:
        out += bytes([0, 0, 0])
    for f in frames:
        transparent = f.get("transparent")
        packed = (f.get("disposal", 1) << 2) | (1 if transparent is not None else 0)
        out += bytes([0x21, 0xF9, 4, packed]) + f.get("delay", 0).to_bytes(2, "little")
        out += bytes([transparent or 0, 0])
        out += bytes([0x2C]) + f.get("left", 0).to_bytes(2, "little") + f.get("top", 0).to_bytes(2, "little")
        out += f["width"].to_bytes(2, "little") + f["height"].to_bytes(2, "little")
        palette = f.get("palette")
        used = palette or global_palette
        if palette:
            table, size_field = _table_bytes(palette)
            out += bytes([0x80 | size_field]) + table
        else:
            out += bytes([0])
        _, size_field = _table_bytes(used)
        min_code_size = max(2, size_field + 1)
        out += bytes([min_code_size]) + _sub_blocks(_lzw(f["indices"], min_code_size))
    out += bytes([0x3B])
    return bytes(out)


def picture_gif(layer, dither=False):
    """One-frame GIF of a layer with the transparent index 0."""
    indices, palette = to_indexed(layer, dither=dither)
    return gif_bytes(layer.w, layer.h, [{"indices": indices, "width": layer.w, "height": layer.h,
                                          "transparent": 0}], palette)
