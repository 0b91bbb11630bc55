# The built-in picture-theme template (OSDGIFSRC 1221): a 640 x 480 GIF with three frames.
#   frame 0: the decoration (own colour table): a festive border around one rounded window
#   frame 1: the photo area, 640 x 480 at (0, 0) (its pixels are not used with three frames)
#   frame 2: the mask of the one shot window: raw indices are the opacity of the template,
#            0 inside the window (camera only), 255 on the border, a soft ramp between
# The global colour table is a grey ramp, so a viewer shows the masks as the opacities they are.

import math
import random

import pixelkit

TEMPLATE_ID = 1221
WIDTH, HEIGHT = 640, 480
WINDOW = (44, 40, 596, 440)  # left, top, right, bottom of the photo window
WINDOW_RADIUS = 30.0
RIM = 7.0  # white rim around the window
FEATHER = 12.0  # the photo fades into the rim over this many pixels


def window_distance(x, y):
    """Signed distance to the window's edge: negative inside."""
    return pixelkit.sd_box(*WINDOW, r=WINDOW_RADIUS)(x, y)


class RgbCanvas:
    """A plain RGB float canvas, big enough for the template and fast enough to paint in Python."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.r = [0.0] * (w * h)
        self.g = [0.0] * (w * h)
        self.b = [0.0] * (w * h)

    def paint(self, sd, color, bbox, opacity=1.0):
        x0, y0, x1, y1 = bbox
        for py in range(max(0, int(y0) - 1), min(self.h, int(math.ceil(y1)) + 1)):
            for px in range(max(0, int(x0) - 1), min(self.w, int(math.ceil(x1)) + 1)):
                cov = max(0.0, min(1.0, 0.5 - sd(px + 0.5, py + 0.5))) * opacity
                if cov <= 0.0:
                    continue
                i = py * self.w + px
                k = 1.0 - cov
                self.r[i] = color[0] * cov + self.r[i] * k
                self.g[i] = color[1] * cov + self.g[i] * k
                self.b[i] = color[2] * cov + self.b[i] * k


def _star(cx, cy, r_out, r_in, turn):
    pts = []
    for k in range(10):
        a = math.radians(-90 + turn + k * 36)
        r = r_out if k % 2 == 0 else r_in
        pts.append((cx + math.cos(a) * r, cy + math.sin(a) * r))
    return pts


def _border_spots(rng, count, margin, radius_range):
    """Random spots on the border, away from the window by at least margin."""
    spots = []
    while len(spots) < count:
        x, y = rng.uniform(0, WIDTH), rng.uniform(0, HEIGHT)
        r = rng.uniform(*radius_range)
        if window_distance(x, y) > margin + r:
            spots.append((x, y, r))
    return spots


def decoration():
    c = RgbCanvas(WIDTH, HEIGHT)
    top_left, bottom_right = (28, 58, 150), (128, 36, 128)
    for y in range(HEIGHT):
        for x in range(WIDTH):
            t = (x / WIDTH + y / HEIGHT) / 2.0
            i = y * WIDTH + x
            c.r[i] = top_left[0] + (bottom_right[0] - top_left[0]) * t
            c.g[i] = top_left[1] + (bottom_right[1] - top_left[1]) * t
            c.b[i] = top_left[2] + (bottom_right[2] - top_left[2]) * t
    rng = random.Random(TEMPLATE_ID)
    # Soft light spots, then confetti and stars.
    for x, y, r in _border_spots(rng, 34, 12, (5, 15)):
        c.paint(pixelkit.sd_circle(x, y, r), (255, 255, 255), (x - r, y - r, x + r, y + r), opacity=0.18)
    confetti = ((255, 208, 64), (255, 120, 150), (120, 230, 255), (160, 255, 140))
    for x, y, r in _border_spots(rng, 46, 14, (2.0, 3.5)):
        c.paint(pixelkit.sd_circle(x, y, r), rng.choice(confetti), (x - r, y - r, x + r, y + r))
    for x, y, r in _border_spots(rng, 14, 16, (6, 11)):
        pts = _star(x, y, r, r * 0.45, rng.uniform(0, 72))
        shape = pixelkit.sd_polygon(pts)
        c.paint(shape, (120, 70, 10), (x - r - 2, y - r - 2, x + r + 2, y + r + 2), opacity=0.6)
        c.paint(shape, (255, 214, 72), (x - r, y - r, x + r, y + r))
    # The window: white inside (the photo fades into it) and a white rim with a gold line around it.
    x0, y0, x1, y1 = WINDOW
    e = RIM + 6
    bbox = (x0 - e, y0 - e, x1 + e, y1 + e)
    outer_gold = pixelkit.sd_box(x0 - RIM - 4, y0 - RIM - 4, x1 + RIM + 4, y1 + RIM + 4, WINDOW_RADIUS + RIM + 4)
    c.paint(outer_gold, (232, 184, 60), bbox)
    c.paint(pixelkit.sd_box(x0 - RIM - 2, y0 - RIM - 2, x1 + RIM + 2, y1 + RIM + 2, WINDOW_RADIUS + RIM + 2),
            (44, 40, 90), bbox)
    c.paint(pixelkit.sd_box(x0 - RIM, y0 - RIM, x1 + RIM, y1 + RIM, WINDOW_RADIUS + RIM), (250, 250, 246), bbox)
    return c


def mask_indices():
    out = bytearray(WIDTH * HEIGHT)
    for y in range(HEIGHT):
        for x in range(WIDTH):
            d = window_distance(x + 0.5, y + 0.5)
            if d >= 0.0:
                v = 255
            elif d <= -FEATHER:
                v = 0
            else:
                t = 1.0 + d / FEATHER
                v = int(round(255 * t * t))  # eases in: most of the ramp stays close to the photo
            out[y * WIDTH + x] = v
    return list(out)


def decoration_indices():
    c = decoration()
    counts = {}
    colors = []
    for i in range(WIDTH * HEIGHT):
        rgb = pixelkit.quantise((c.r[i], c.g[i], c.b[i]))
        counts[rgb] = counts.get(rgb, 0) + 1
        colors.append(rgb)
    if len(counts) > 256:
        palette, mapping = pixelkit.reduce_palette(counts, 256)
        colors = [mapping[rgb] for rgb in colors]
    else:
        palette = sorted(counts)
    index = {rgb: n for n, rgb in enumerate(palette)}
    return [index[rgb] for rgb in colors], palette


def template_gif():
    grey = [(v, v, v) for v in range(256)]
    deco, palette = decoration_indices()
    frames = [
        {"indices": deco, "width": WIDTH, "height": HEIGHT, "palette": palette},
        {"indices": [0] * (WIDTH * HEIGHT), "width": WIDTH, "height": HEIGHT},
        {"indices": mask_indices(), "width": WIDTH, "height": HEIGHT},
    ]
    return pixelkit.gif_bytes(WIDTH, HEIGHT, frames, grey)
