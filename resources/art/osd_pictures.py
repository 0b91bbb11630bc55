# The OSD pictures (resource type "OSDGIFSRC"): every picture the two panels name, drawn upright
# for the landscape layout. One style throughout: white or light glyphs with a one-pixel dark
# outline, so they read over any live picture; the highlighted or pressed cell puts the glyph on
# an orange plate; control-bar buttons sit on slate plates on the dark control bar.
#
# PICTURES maps a picture id to (cell width, cell height, cell count, draw), where draw(n) returns
# cell n as a finished Layer. Cells are laid side by side into one strip.

from pixelkit import (Layer, OUTLINE, hstrip, sd_box, sd_circle, sd_subtract, sd_union, text_width)

WHITE = (255, 255, 255)
LIGHT = (208, 218, 234)
DIM = (140, 150, 168)
DARK = OUTLINE
ACCENT = (238, 128, 22)
ACCENT_LIGHT = (255, 206, 140)
RED = (234, 46, 38)
GREEN = (72, 212, 92)
YELLOW = (255, 212, 56)
SKY = (90, 168, 255)
PANEL_TOP = (58, 70, 92)
PANEL_BOTTOM = (28, 34, 46)
PLATE_TOP = (88, 104, 134)
PLATE_BOTTOM = (52, 64, 86)
PLATE_RIM = (160, 182, 214)


def vgradient(top, bottom, y0, y1):
    def color(x, y):
        t = max(0.0, min(1.0, (y - y0) / float(max(1e-6, y1 - y0))))
        return tuple(top[i] + (bottom[i] - top[i]) * t for i in range(3))

    return color


# ---------------------------------------------------------------------------------------------
# Glyphs. Each draws into a layer around a centre; sizes are in pixels.


def g_camera(l, cx, cy, w, h, color, lens=True):
    top = cy - h / 2.0
    body_top = top + h * 0.22
    l.box(cx - w / 2.0, body_top, cx + w / 2.0, cy + h / 2.0, color, r=2.0)
    l.box(cx - w * 0.22, top, cx + w * 0.12, body_top + 1.5, color, r=1.0)
    if lens:
        lcy = (body_top + cy + h / 2.0) / 2.0
        r = min(w, h) * 0.27
        l.circle(cx, lcy, r, DARK)
        l.circle(cx, lcy, r * 0.55, color)
        l.box(cx + w / 2.0 - 4.5, body_top + 1.5, cx + w / 2.0 - 2.0, body_top + 3.0, DARK)
    return l


def g_videocam(l, cx, cy, w, h, color):
    bw = w * 0.68
    x0 = cx - w / 2.0
    l.box(x0, cy - h / 2.0, x0 + bw, cy + h / 2.0, color, r=2.0)
    l.polygon([(x0 + bw - 0.5, cy - 1.0), (cx + w / 2.0, cy - h / 2.0), (cx + w / 2.0, cy + h / 2.0),
               (x0 + bw - 0.5, cy + 1.0)], color)
    l.circle(x0 + 3.5, cy - h / 2.0 + 3.5, 1.4, DARK)
    return l


def g_picture(l, x0, y0, x1, y1, color, inner=None):
    l.frame(x0, y0, x1, y1, 2.0, color, r=1.0)
    w, h = x1 - x0, y1 - y0
    l.polygon([(x0 + 2, y1 - 2), (x0 + w * 0.38, y0 + h * 0.42), (x0 + w * 0.58, y1 - h * 0.3),
               (x0 + w * 0.7, y0 + h * 0.55), (x1 - 2, y1 - 2)], inner or color)
    l.circle(x1 - w * 0.26, y0 + h * 0.32, max(1.3, h * 0.11), inner or color)
    return l


def g_stopwatch(l, cx, cy, r, color, hand=True):
    l.ring(cx, cy, r - 1.0, 2.2, color)
    l.box(cx - 2.0, cy - r - 3.0, cx + 2.0, cy - r + 0.5, color, r=0.6)
    l.line(cx + r * 0.72, cy - r * 0.72, cx + r * 0.95, cy - r * 0.95, 2.2, color)
    if hand:
        l.line(cx, cy, cx, cy - r * 0.55, 2.0, color)
        l.line(cx, cy, cx + r * 0.4, cy + r * 0.1, 2.0, color)
    return l


def g_envelope(l, x0, y0, x1, y1, color):
    l.frame(x0, y0, x1, y1, 2.0, color, r=1.0)
    l.polyline([(x0 + 1.5, y0 + 1.5), ((x0 + x1) / 2.0, (y0 + y1) / 2.0 + 1.0), (x1 - 1.5, y0 + 1.5)], 2.0, color)
    return l


def g_trash(l, cx, cy, color):
    l.box(cx - 8, cy - 8, cx + 8, cy - 6, color, r=0.8)
    l.box(cx - 3, cy - 10.5, cx + 3, cy - 7, color, r=1.0)
    l.box(cx - 1.5, cy - 9.5, cx + 1.5, cy - 8, DARK)
    l.polygon([(cx - 6.5, cy - 5), (cx + 6.5, cy - 5), (cx + 5.5, cy + 10), (cx - 5.5, cy + 10)], color)
    for dx in (-3, 0, 3):
        l.line(cx + dx, cy - 2.5, cx + dx * 0.85, cy + 7.5, 1.3, DARK)
    return l


def g_person(l, cx, cy, s, color):
    l.circle(cx, cy - s * 0.32, s * 0.26, color)
    shoulders = sd_subtract(sd_circle(cx, cy + s * 0.52, s * 0.5), sd_box(cx - s, cy + s * 0.5, cx + s, cy + s * 2))
    l.shape(shoulders, color, (cx - s, cy, cx + s, cy + s * 0.6))
    return l


def g_pin(l, cx, cy, s, color, hollow_color=DARK):
    r = s * 0.36
    top = cy - s / 2.0 + r
    l.circle(cx, top, r, color)
    l.polygon([(cx - r * 0.86, top + r * 0.5), (cx + r * 0.86, top + r * 0.5), (cx, cy + s / 2.0)], color)
    l.circle(cx, top, r * 0.42, hollow_color)
    return l


def g_sdcard(l, cx, cy, w, h, color):
    x0, y0, x1, y1 = cx - w / 2.0, cy - h / 2.0, cx + w / 2.0, cy + h / 2.0
    l.polygon([(x0 + w * 0.35, y0), (x1, y0), (x1, y1), (x0, y1), (x0, y0 + h * 0.28)], color)
    step = (x1 - x0 - w * 0.45) / 3.0
    for i in range(4):
        x = x0 + w * 0.42 + i * step
        l.box(x - 0.8, y0 + 1.8, x + 0.8, y0 + h * 0.3, DARK)
    return l


def g_sim(l, cx, cy, w, h, color):
    x0, y0, x1, y1 = cx - w / 2.0, cy - h / 2.0, cx + w / 2.0, cy + h / 2.0
    l.polygon([(x0, y0), (x1 - w * 0.3, y0), (x1, y0 + h * 0.3), (x1, y1), (x0, y1)], color)
    l.box(cx - w * 0.28, cy - h * 0.16, cx + w * 0.22, cy + h * 0.3, DARK, r=1.0)
    l.box(cx - w * 0.28 + 1.2, cy - h * 0.16 + 1.2, cx + w * 0.22 - 1.2, cy + h * 0.3 - 1.2, YELLOW, r=0.5)
    return l


def g_phone(l, cx, cy, w, h, color):
    l.box(cx - w / 2.0, cy - h / 2.0, cx + w / 2.0, cy + h / 2.0, color, r=2.0)
    l.box(cx - w / 2.0 + 2, cy - h / 2.0 + 3, cx + w / 2.0 - 2, cy + h / 2.0 - 5, DARK, r=0.5)
    l.circle(cx, cy + h / 2.0 - 2.5, 1.2, DARK)
    return l


def g_disk(l, cx, cy, w, h, color):
    """A drive: a stack of two platters seen from the side, with the activity light."""
    x0, x1 = cx - w / 2.0, cx + w / 2.0
    for top in (cy - h / 2.0, cy + 1.0):
        l.box(x0, top, x1, top + h / 2.0 - 1.0, color, r=2.0)
        l.circle(x1 - 4.0, top + (h / 2.0 - 1.0) / 2.0, 1.4, GREEN)
        l.box(x0 + 3.0, top + (h / 2.0 - 1.0) / 2.0 - 0.8, x1 - 8.0, top + (h / 2.0 - 1.0) / 2.0 + 0.8, DARK)
    return l


def g_sun(l, cx, cy, r, color):
    import math
    l.circle(cx, cy, r, color)
    for k in range(8):
        a = math.radians(k * 45)
        l.line(cx + math.cos(a) * (r + 2.2), cy + math.sin(a) * (r + 2.2),
               cx + math.cos(a) * (r + 5.0), cy + math.sin(a) * (r + 5.0), 1.8, color)
    return l


def g_cloud(l, cx, cy, s, color):
    shape = sd_union(sd_circle(cx - s * 0.28, cy + s * 0.05, s * 0.26), sd_circle(cx + s * 0.05, cy - s * 0.12, s * 0.34),
                     sd_circle(cx + s * 0.34, cy + s * 0.08, s * 0.24),
                     sd_box(cx - s * 0.28, cy + s * 0.0, cx + s * 0.34, cy + s * 0.32, s * 0.0))
    l.shape(shape, color, (cx - s, cy - s, cx + s, cy + s))
    return l


def g_bulb(l, cx, cy, s, color):
    l.circle(cx, cy - s * 0.15, s * 0.36, color)
    l.polygon([(cx - s * 0.2, cy + s * 0.1), (cx + s * 0.2, cy + s * 0.1), (cx + s * 0.14, cy + s * 0.32),
               (cx - s * 0.14, cy + s * 0.32)], color)
    l.box(cx - s * 0.15, cy + s * 0.34, cx + s * 0.15, cy + s * 0.5, color, r=0.8)
    l.line(cx - s * 0.15, cy + s * 0.41, cx + s * 0.15, cy + s * 0.41, 1.0, DARK)
    l.polyline([(cx - s * 0.12, cy - s * 0.1), (cx - s * 0.05, cy + s * 0.05), (cx + s * 0.05, cy - s * 0.1),
                (cx + s * 0.12, cy + s * 0.05)], 1.2, DARK)
    return l


def g_tube(l, cx, cy, s, color):
    l.box(cx - s * 0.48, cy - s * 0.12, cx + s * 0.48, cy + s * 0.12, color, r=s * 0.12)
    for dx in (-0.3, 0.0, 0.3):
        l.line(cx + dx * s, cy - s * 0.22, cx + dx * s * 1.25, cy - s * 0.42, 1.6, color)
        l.line(cx + dx * s, cy + s * 0.22, cx + dx * s * 1.25, cy + s * 0.42, 1.6, color)
    return l


def g_gear(l, cx, cy, r, color):
    import math
    points = []
    teeth = 8
    for k in range(teeth * 4):
        a = math.radians(k * 360.0 / (teeth * 4) - 360.0 / (teeth * 8))
        rr = r if (k % 4) in (1, 2) else r * 0.74
        points.append((cx + math.cos(a) * rr, cy + math.sin(a) * rr))
    l.polygon(points, color)
    l.circle(cx, cy, r * 0.32, DARK)
    return l


def g_check(l, cx, cy, s, color, w=3.0):
    l.polyline([(cx - s * 0.45, cy), (cx - s * 0.12, cy + s * 0.32), (cx + s * 0.48, cy - s * 0.35)], w, color)
    return l


def g_cross(l, cx, cy, s, color, w=3.0):
    d = s * 0.38
    l.line(cx - d, cy - d, cx + d, cy + d, w, color)
    l.line(cx - d, cy + d, cx + d, cy - d, w, color)
    return l


def g_triangle(l, cx, cy, w, h, direction, color):
    hw, hh = w / 2.0, h / 2.0
    pts = {
        "left": [(cx + hw, cy - hh), (cx + hw, cy + hh), (cx - hw, cy)],
        "right": [(cx - hw, cy - hh), (cx - hw, cy + hh), (cx + hw, cy)],
        "up": [(cx - hw, cy + hh), (cx + hw, cy + hh), (cx, cy - hh)],
        "down": [(cx - hw, cy - hh), (cx + hw, cy - hh), (cx, cy + hh)],
    }[direction]
    l.polygon(pts, color)
    return l


def g_chevron(l, cx, cy, w, h, direction, color, stroke=2.4):
    hw, hh = w / 2.0, h / 2.0
    pts = {
        "left": [(cx + hw, cy - hh), (cx - hw, cy), (cx + hw, cy + hh)],
        "right": [(cx - hw, cy - hh), (cx + hw, cy), (cx - hw, cy + hh)],
        "up": [(cx - hw, cy + hh), (cx, cy - hh), (cx + hw, cy + hh)],
        "down": [(cx - hw, cy - hh), (cx, cy + hh), (cx + hw, cy - hh)],
    }[direction]
    l.polyline(pts, stroke, color)
    return l


def g_mic(l, cx, cy, s, color):
    l.box(cx - s * 0.17, cy - s * 0.5, cx + s * 0.17, cy + s * 0.1, color, r=s * 0.17)
    l.arc(cx, cy - s * 0.06, s * 0.3, 1.8, 0, 180, color)
    l.line(cx, cy + s * 0.25, cx, cy + s * 0.42, 1.8, color)
    l.line(cx - s * 0.18, cy + s * 0.44, cx + s * 0.18, cy + s * 0.44, 1.8, color)
    return l


def g_share_arrows(l, cx, cy, s, color):
    # Two opposed arrows: a live picture going out and coming back.
    l.line(cx - s * 0.45, cy - s * 0.22, cx + s * 0.3, cy - s * 0.22, 1.8, color)
    g_triangle(l, cx + s * 0.36, cy - s * 0.22, s * 0.24, s * 0.34, "right", color)
    l.line(cx + s * 0.45, cy + s * 0.22, cx - s * 0.3, cy + s * 0.22, 1.8, color)
    g_triangle(l, cx - s * 0.36, cy + s * 0.22, s * 0.24, s * 0.34, "left", color)
    return l


def g_slash(l, x0, y0, x1, y1):
    l.line(x0, y0, x1, y1, 4.2, DARK)
    l.line(x0, y0, x1, y1, 2.2, RED)
    return l


def g_frame_ornate(l, x0, y0, x1, y1, color):
    l.frame(x0, y0, x1, y1, 2.0, color)
    for (x, y) in ((x0, y0), (x1, y0), (x0, y1), (x1, y1)):
        l.circle(x, y, 2.4, color)
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    s = min(x1 - x0, y1 - y0) * 0.28
    l.polygon(_star(cx, cy, s, s * 0.45), YELLOW)
    return l


def _star(cx, cy, r_out, r_in, points=5):
    import math
    pts = []
    for k in range(points * 2):
        a = math.radians(-90 + k * 180.0 / points)
        r = r_out if k % 2 == 0 else r_in
        pts.append((cx + math.cos(a) * r, cy + math.sin(a) * r))
    return pts


def g_stack(l, x0, y0, w, h, color, n=3, step=3.0):
    for k in range(n - 1, -1, -1):
        ox, oy = x0 + k * step, y0 + (n - 1 - k) * step
        l.box(ox - 1.0, oy - 1.0, ox + w + 1.0, oy + h + 1.0, DARK)
        l.box(ox, oy, ox + w, oy + h, color if k == 0 else LIGHT)
    return l


def g_panorama(l, x0, y0, x1, y1, color):
    l.frame(x0, y0, x1, y1, 2.0, color, r=1.0)
    w, h = x1 - x0, y1 - y0
    l.polygon([(x0 + 2, y1 - 2), (x0 + w * 0.2, y0 + h * 0.45), (x0 + w * 0.38, y1 - h * 0.3),
               (x0 + w * 0.6, y0 + h * 0.35), (x0 + w * 0.8, y1 - h * 0.35), (x1 - 2, y0 + h * 0.55), (x1 - 2, y1 - 2)],
              color)
    return l


def g_speed_lines(l, x0, cy, color):
    for dy, length in ((-4, 6), (0, 8), (4, 6)):
        l.line(x0, cy + dy, x0 + length, cy + dy, 1.6, color)
    return l


# ---------------------------------------------------------------------------------------------
# Cells.


def finish(glyph, base=None):
    """The glyph layer over its outline, over an optional base (a plate, already outlined)."""
    out = glyph.outlined()
    if base is None:
        return out
    return base.over(out)


def accent_plate(w, h, inset=1.0, r=5.0):
    p = Layer(w, h)
    p.box(inset, inset, w - inset, h - inset, ACCENT_LIGHT, r=r)
    p.box(inset + 1, inset + 1, w - inset - 1, h - inset - 1, vgradient((250, 150, 40), (214, 96, 10), inset, h - inset),
          r=max(0.0, r - 1))
    return p.outlined()


def bar_plate(w, h, x0=1.0, y0=1.0, x1=None, y1=31.0, r=6.0, rounded=(True, True)):
    """Slate plate of a control-bar button; rounded=(left, right) edges."""
    x1 = w - 1.0 if x1 is None else x1
    p = Layer(w, h)
    left = x0 if rounded[0] else x0 - 2 * r
    right = x1 if rounded[1] else x1 + 2 * r
    p.box(left, y0, right, y1, PLATE_RIM, r=r)
    p.box(left + 1, y0 + 1, right - 1, y1 - 1, vgradient(PLATE_TOP, PLATE_BOTTOM, y0, y1), r=r - 1)
    return p.outlined()


def selectable(w, h, draw_glyph, plate_box=None):
    """Two cells: 0 highlighted (glyph on the orange plate), 1 plain glyph."""
    cells = []
    for highlighted in (True, False):
        g = Layer(w, h)
        draw_glyph(g, WHITE)
        if highlighted:
            px0, py0, px1, py1 = plate_box or (0, 0, w, h)
            base = Layer(w, h).over(accent_plate(px1 - px0, py1 - py0), px0, py0)
            cells.append(finish(g, base))
        else:
            cells.append(finish(g))
    return cells


def pressable(w, h, draw_glyph, plate_box=None):
    """Two cells: 0 normal, 1 pressed (on the orange plate)."""
    highlighted, plain = selectable(w, h, draw_glyph, plate_box)
    return [plain, highlighted]


def tab_cells(draw_glyph, w=32, h=28):
    """Menu tab icons: cell 0 the other tabs (light glyph), cell 1 the current tab (plate)."""
    plain = Layer(w, h)
    draw_glyph(plain, LIGHT)
    current = Layer(w, h)
    draw_glyph(current, WHITE)
    base = accent_plate(w, h, inset=1.0, r=5.0)
    return [finish(plain), finish(current, base)]


def single(w, h, draw_glyph):
    g = Layer(w, h)
    draw_glyph(g)
    return [finish(g)]


def bar_button(w, h, draw_icon, label, icon_box=(4, 4, 30, 28)):
    """Control-bar button: slate plate, icon at the left, bold label; the rows under the plate stay
    clear for the caption below the button."""
    base = bar_plate(w, h)
    g = Layer(w, h)
    draw_icon(g, *icon_box)
    if label:
        x_text0 = icon_box[2] + 2
        cx = (x_text0 + w - 4) / 2.0
        g.text_centred(label, cx, 16, WHITE, bold=True)
    return finish(g, base)


# ---- main panel -----------------------------------------------------------------------------


def exit_button():
    def glyph(l):
        l.ring(21, 16, 11.5, 2.4, WHITE)
        g_cross(l, 21, 16, 14, WHITE, w=2.8)
    return single(42, 32, glyph)


def menu_button():
    def glyph(l):
        for y in (4.5, 10.5, 16.5):
            l.box(6, y, 26, y + 2.8, WHITE, r=1.0)
    return single(32, 22, glyph)


def album_button():
    def glyph(l):
        l.box(9, 2, 28, 15, LIGHT, r=1.0)
        l.box(6.5, 4.5, 25.5, 18.5, DARK)
        l.box(4, 6, 24, 20, WHITE, r=1.0)
        l.box(6, 8, 22, 18, DARK)
        l.polygon([(6, 18), (11.5, 11.5), (15, 15.5), (17.5, 13), (22, 18)], WHITE)
        l.circle(18.5, 10.5, 1.6, YELLOW)
    return single(32, 22, glyph)


def recording_mark():
    def glyph(l):
        l.circle(16, 14, 10.5, WHITE)
        l.circle(16, 14, 8.8, RED)
        l.circle(13.5, 11.5, 2.2, (255, 140, 130))
    return single(32, 28, glyph)


def self_timer_indicator():
    cells = []
    for n, label in enumerate((None, "2", "10")):
        g = Layer(32, 28)
        g_stopwatch(g, 16, 15.5, 11.5, WHITE, hand=label is None)
        if label:
            g.circle(16, 15.5, 9.4, DARK)
            g.text_centred(label, 16.5, 16, WHITE, bold=label == "2")
        else:
            g_slash(g, 7, 25, 25, 6)
        cells.append(finish(g))
    return cells


def camera_switch():
    cells = []
    for n in range(3):
        g = Layer(32, 28)
        g_camera(g, 16, 15, 26, 19, WHITE, lens=False)
        lcy = (15 - 9.5 + 19 * 0.22 + 15 + 9.5) / 2.0
        g.circle(16, lcy, 6.2, DARK)
        g.text_centred("1" if n == 0 else "2", 16.5, lcy, WHITE, bold=True)
        if n == 2:
            mirror_marker(g, 26.5, 3.5)
        cells.append(finish(g))
    return cells


def mirror_marker(l, cx, cy):
    g_triangle(l, cx - 3.2, cy, 3.0, 5.0, "left", YELLOW)
    g_triangle(l, cx + 3.2, cy, 3.0, 5.0, "right", YELLOW)
    l.box(cx - 0.6, cy - 3.0, cx + 0.6, cy + 3.0, YELLOW)


def review_back(l, color):
    l.arc(17, 15, 7.5, 2.8, 200, 90, color)
    l.line(17, 22.5, 10, 22.5, 2.8, color)
    g_triangle(l, 9.5, 8.5, 8, 9, "left", color)
    l.shape(sd_box(9, 6.5, 14, 10.5), color, (9, 6, 14, 11))


def review_delete(l, color):
    g_trash(l, 16, 15, color)


def review_send(l, color):
    g_envelope(l, 5, 7, 27, 22, color)


def review_detail(l, color):
    l.ring(16, 14, 9.5, 2.4, color)
    l.circle(16, 8.8, 1.7, color)
    l.box(14.6, 12.6, 17.4, 20, color, r=0.6)


def review_accept(l, color):
    g_check(l, 16, 14.5, 18, color, w=3.4)


def review_contact(l, color):
    l.frame(5, 5, 27, 24, 2.0, color, r=1.5)
    g_person(l, 16, 14.5, 13, color)


def review_share(enabled):
    def glyph(l, color):
        g_videocam(l, 14, 10, 18, 10, color if enabled else DIM)
        g_share_arrows(l, 16, 20.5, 16, color if enabled else DIM)
        if not enabled:
            g_slash(l, 6, 25, 26, 4)
    return glyph


def capture_modes():
    cells = []
    for n in range(10):
        g = Layer(32, 28)
        if n == 0:  # photo
            g_camera(g, 16, 14, 24, 18, WHITE)
        elif n == 1:  # video
            g_videocam(g, 16, 14, 24, 13, WHITE)
        elif n == 2:  # contact picture
            review_contact(g, WHITE)
        elif n == 3:  # MMS video
            g_videocam(g, 16, 9, 20, 10, WHITE)
            g.text_centred("MMS", 16, 22, WHITE)
        elif n == 4:  # picture theme
            g_frame_ornate(g, 6, 5, 26, 23, WHITE)
        elif n == 5:  # panorama
            g_panorama(g, 2, 8, 30, 21, WHITE)
        elif n == 6:  # sports
            g_camera(g, 19, 14, 20, 16, WHITE)
            g_speed_lines(g, 1.5, 15, WHITE)
        elif n == 7:  # burst
            g_stack(g, 5, 8, 16, 12, WHITE)
        elif n == 8:  # GPS photo
            g_camera(g, 13, 16, 20, 15, WHITE)
            g_pin(g, 25, 9, 15, GREEN)
        else:  # video share
            review_share(True)(g, WHITE)
        cells.append(finish(g))
    return cells


def key_button(direction):
    """The left and right keys flank the capture-mode icon (7013 covers the inner third of each),
    and the GPS indicator 7018 stands at the outer end of the right one: the arrow keeps between
    them, level with the mode icon."""
    cx = 21.0 if direction == "left" else 24.0
    plate = (11, 1, 31, 27) if direction == "left" else (14, 1, 34, 27)

    def glyph(l, color):
        g_triangle(l, cx, 14, 11, 17, direction, color)
    return pressable(45, 42, glyph, plate_box=plate)


def zoom_single(sign):
    def glyph(l):
        l.ring(13, 12, 7.5, 2.4, WHITE)
        l.line(18.5, 17.5, 25, 24, 3.2, WHITE)
        l.line(9.5, 12, 16.5, 12, 2.2, WHITE)
        if sign == "+":
            l.line(13, 8.5, 13, 15.5, 2.2, WHITE)
    return single(32, 28, glyph)


def zoom_hold(direction):
    def glyph(l, color):
        g_triangle(l, 16, 14, 18, 12, direction, color)
    return pressable(32, 28, glyph)


def next_template():
    def glyph(l):
        g_frame_ornate(l, 3, 3, 25, 17, WHITE)
        g_triangle(l, 33.5, 10, 7, 10, "right", WHITE)
    return single(40, 20, glyph)


def finish_panorama():
    def glyph(l):
        g_panorama(l, 1.5, 6, 30.5, 22, LIGHT)
        l.circle(24, 20, 7.0, DARK)
        l.circle(24, 20, 6.0, GREEN)
        g_check(l, 24, 20, 8.5, WHITE, w=2.0)
    return single(32, 28, glyph)


def review_arrow(direction):
    def glyph(l):
        g_triangle(l, 5.5, 9, 8, 14, direction, WHITE)
    return single(11, 18, glyph)


def option_marker():
    """Cell 0: the selected option (the marker shown); cell 1: an empty ring."""
    cells = []
    for selected in (True, False):
        g = Layer(14, 14)
        g.ring(7, 7, 5.0, 2.0, WHITE)
        if selected:
            g.circle(7, 7, 2.6, ACCENT)
        cells.append(finish(g))
    return cells


def flash_cells():
    """1247: flash auto, on, off (the item exists in the table but is never addressed)."""
    cells = []
    for n in range(3):
        g = Layer(32, 28)
        g.polygon([(14, 3), (7, 16), (13, 16), (10, 25), (21, 11), (15, 11), (19, 3)], YELLOW if n < 2 else LIGHT)
        if n == 0:
            g.text("A", 23, 17, WHITE, bold=True)
        if n == 2:
            g_slash(g, 5, 25, 26, 4)
        cells.append(finish(g))
    return cells


def gps_indicator():
    """Cell 0: a held fix (still young enough); cell 1: a fresh fix."""
    cells = []
    for fresh in (False, True):
        g = Layer(16, 28)
        g_pin(g, 8, 12, 17, GREEN if fresh else YELLOW)
        g.box(3, 23, 13, 25, WHITE if fresh else LIGHT, r=1.0)
        cells.append(finish(g))
    return cells


def focus_frame():
    """Corner brackets: focusing (white), locked (green), failed (red)."""
    cells = []
    for color in (WHITE, GREEN, RED):
        g = Layer(32, 28)
        x0, y0, x1, y1, arm = 2.5, 2.5, 29.5, 25.5, 7.0
        for (x, y, sx, sy) in ((x0, y0, 1, 1), (x1, y0, -1, 1), (x0, y1, 1, -1), (x1, y1, -1, -1)):
            g.polyline([(x, y + sy * arm), (x, y), (x + sx * arm, y)], 2.4, color)
        if color is GREEN:
            g.circle(16, 14, 1.6, color)
        if color is RED:
            g_cross(g, 16, 14, 6, color, w=2.0)
        cells.append(finish(g))
    return cells


def show_bar_handle():
    g = Layer(122, 14)
    g.box(31, 1, 91, 22, PLATE_RIM, r=6)
    g.box(32, 2, 90, 22, vgradient(PANEL_TOP, PANEL_BOTTOM, 2, 14), r=5)
    base = g.outlined()
    chevron = Layer(122, 14)
    g_chevron(chevron, 61, 7.5, 14, 6, "up", WHITE, stroke=2.4)
    return [finish(chevron, base)]


def hide_bar_handle():
    g = Layer(120, 10)
    g.box(30, 0, 90, 16, PLATE_RIM, r=5)
    g.box(31, 1, 89, 16, PANEL_TOP, r=4)
    base = g.outlined()
    chevron = Layer(120, 10)
    g_chevron(chevron, 60, 5, 12, 4.5, "down", WHITE, stroke=2.2)
    return [finish(chevron, base)]


def control_bar_background():
    g = Layer(320, 120)
    g.box(0, 10, 320, 140, PLATE_RIM, r=8)
    g.box(0, 11, 320, 140, vgradient(PANEL_TOP, PANEL_BOTTOM, 11, 120), r=7)
    return [g.outlined()]


def sound_off():
    def glyph(l):
        g_mic(l, 14, 11.5, 17, WHITE)
        g_slash(l, 6, 20, 24, 2)
    return single(32, 22, glyph)


def video_share_indicator(enabled):
    def glyph(l):
        g_videocam(l, 14, 7.5, 18, 10, WHITE if enabled else DIM)
        g_share_arrows(l, 16, 17, 16, GREEN if enabled else DIM)
        if not enabled:
            g_slash(l, 6, 21, 26, 1)
    return single(32, 22, glyph)


# ---- control-bar buttons (102 x 39, plate on the top 31 rows) ---------------------------------

SIZE_LABELS = ("TINY", "SMALL", "MEDIUM", "LARGE", "1.3M", "2M", "3M")


def capture_size_buttons():
    cells = []
    for n, label in enumerate(SIZE_LABELS):
        def icon(l, x0, y0, x1, y1, n=n):
            # The frame grows with the size step.
            s = 0.55 + 0.45 * n / 6.0
            w, h = (x1 - x0) * s, (y1 - y0 - 6) * s
            cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
            g_picture(l, cx - w / 2.0, cy - h / 2.0, cx + w / 2.0, cy + h / 2.0, WHITE)
        cells.append(bar_button(102, 39, icon, label))
    return cells


def storage_buttons():
    def phone(l, x0, y0, x1, y1):
        g_phone(l, 17, 16, 12, 22, WHITE)

    def card(l, x0, y0, x1, y1):
        g_sdcard(l, 17, 16, 16, 20, WHITE)

    def sim(l, x0, y0, x1, y1):
        g_sim(l, 17, 16, 18, 14, WHITE)

    def disk(l, x0, y0, x1, y1):
        g_disk(l, 17, 16, 22, 16, WHITE)

    return [bar_button(102, 39, phone, "PHONE"), bar_button(102, 39, card, "CARD"),
            bar_button(102, 39, sim, "SIM"), bar_button(102, 39, disk, "DISK")]


def white_balance_buttons():
    """Cells in the order of the white-balance options: auto, daylight, cloudy, tungsten, fluorescent."""
    def auto(l, *box):
        l.frame(5, 6, 29, 26, 2.0, WHITE, r=2.0)
        l.text_centred("A", 17.5, 16, WHITE, bold=True)

    def daylight(l, *box):
        g_sun(l, 17, 16, 5.0, YELLOW)

    def cloudy(l, *box):
        g_cloud(l, 17, 16, 22, WHITE)

    def tungsten(l, *box):
        g_bulb(l, 17, 16.5, 22, YELLOW)

    def fluorescent(l, *box):
        g_tube(l, 17, 16, 24, WHITE)

    return [bar_button(102, 39, auto, "AUTO"), bar_button(102, 39, daylight, "DAYLIGHT"),
            bar_button(102, 39, cloudy, "CLOUDY"), bar_button(102, 39, tungsten, "TUNGSTEN"),
            bar_button(102, 39, fluorescent, "FLUOR.")]


def switch_camera_buttons():
    cells = []
    for n, label in enumerate(("MAIN", "FRONT", "MIRROR")):
        def icon(l, x0, y0, x1, y1, n=n):
            g_camera(l, 17, 16, 24, 18, WHITE, lens=False)
            lcy = (16 - 9 + 18 * 0.22 + 16 + 9) / 2.0
            l.circle(17, lcy, 5.8, DARK)
            l.text_centred("1" if n == 0 else "2", 17.5, lcy, WHITE, bold=True)
        cells.append(bar_button(102, 39, icon, label))
    return cells


def self_timer_buttons():
    cells = []
    for n, label in enumerate(("OFF", "2 SEC", "10 SEC")):
        def icon(l, x0, y0, x1, y1, n=n):
            g_stopwatch(l, 17, 17, 10, WHITE)
            if n == 0:
                g_slash(l, 8, 26, 26, 7)
        cells.append(bar_button(102, 39, icon, label))
    return cells


# ---- EV step pair: one 102-wide button cut into two 51-wide halves ----------------------------

# (right half for item 7015, left half for item 7016) by level 1-9.
EV_PAIRS = ((1245, 1246), (1243, 1244), (1241, 1242), (1239, 1240), (1229, 1230), (1231, 1232), (1233, 1234),
            (1235, 1236), (1237, 1238))


def ev_halves(level):
    """The two halves of the EV button at level 1-9: minus on the left, plus on the right and a
    nine-step scale that fills from the centre towards the level."""
    w, h = 102, 40
    base = bar_plate(w, h)
    g = Layer(w, h)
    g.box(5, 14.5, 15, 17.5, WHITE)  # minus
    g.box(87, 14.5, 97, 17.5, WHITE)  # plus
    g.box(90.5, 11, 93.5, 21, WHITE)
    for step in range(1, 10):
        x = 51 + (step - 5) * 7.5
        on = (level >= 5 and 5 <= step <= level) or (level <= 5 and level <= step <= 5)
        tall = 8.0 if step == 5 else 5.0
        color = ACCENT if on and step != 5 else (WHITE if step == 5 or on else DIM)
        g.box(x - 1.5, 16 - tall, x + 1.5, 16 + tall, color, r=0.8)
    whole = finish(g, base)
    return whole.crop(51, 0, 51, h), whole.crop(0, 0, 51, h)


# ---- menu panel -------------------------------------------------------------------------------


def close_button():
    def glyph(l):
        l.ring(16, 14, 10.5, 2.4, WHITE)
        g_cross(l, 16, 14, 12.5, WHITE, w=2.6)
    return single(32, 28, glyph)


def tab_capture(l, color):
    g_camera(l, 16, 14, 22, 16, color)


def tab_storage(l, color):
    g_sdcard(l, 16, 14, 15, 19, color)


def tab_color(l, color):
    l.circle(12.5, 11, 6.0, (240, 70, 60))
    l.circle(19.5, 11, 6.0, (80, 200, 90))
    l.circle(16, 17.5, 6.0, (80, 140, 255))
    l.ring(16, 14, 11.2, 1.4, color)


def tab_picture(l, color):
    g_picture(l, 5, 6, 27, 22, color)


def tab_mode(l, color):
    l.ring(16, 14, 9.5, 2.2, color)
    for k, (dx, dy) in enumerate(((0, -1), (0.7, -0.7), (1, 0), (0.7, 0.7), (0, 1), (-0.7, 0.7), (-1, 0), (-0.7, -0.7))):
        l.circle(16 + dx * 5.2, 14 + dy * 5.2, 1.0, color)
    l.line(16, 14, 16 + 4.2, 14 - 4.2, 2.2, color)
    l.circle(16, 14, 1.8, color)


def tab_settings(l, color):
    g_gear(l, 16, 14, 10.5, color)


def tab_theme(l, color):
    g_frame_ornate(l, 6, 5, 26, 23, color)


def tab_multishot(l, color):
    g_stack(l, 6, 8, 14, 10, color)


def arrow_single(w, h, direction, tw, th):
    def glyph(l):
        g_triangle(l, w / 2.0, h / 2.0, tw, th, direction, WHITE)
    return single(w, h, glyph)


def page_marker(direction):
    def glyph(l):
        g_chevron(l, 16, 7 if direction == "up" else 11, 14, 6, direction, WHITE)
        g_chevron(l, 16, 12 if direction == "up" else 6, 14, 6, direction, LIGHT, stroke=1.8)
    return single(32, 18, glyph)


def list_page(direction):
    def glyph(l, color):
        g_chevron(l, 16, 14, 16, 8, direction, color, stroke=3.0)
    return pressable(32, 28, glyph)


def pill_button(draw_glyph):
    def make(l):
        l.box(1, 1, 35, 15, PLATE_RIM, r=6.5)
        l.box(2, 2, 34, 14, vgradient(PLATE_TOP, PLATE_BOTTOM, 2, 14), r=5.5)
    base = Layer(36, 16)
    make(base)
    base = base.outlined()
    g = Layer(36, 16)
    draw_glyph(g)
    return [finish(g, base)]


def adjust_confirm(l):
    g_check(l, 18, 8.5, 10, WHITE, w=2.2)


def adjust_cancel(l):
    g_cross(l, 18, 8, 9, WHITE, w=2.2)


def adjust_reset(l):
    l.arc(18, 8, 4.0, 1.9, 300, 230, WHITE)
    g_triangle(l, 14.0, 4.0, 4.5, 4.5, "right", WHITE)


def adjustment_level():
    """Five level bars; cell n fills the first n + 1."""
    cells = []
    for n in range(5):
        g = Layer(80, 40)
        for k in range(5):
            x = 8 + k * 14
            top = 30 - (k + 1) * 5
            on = k <= n
            g.box(x, top, x + 10, 33, ACCENT if on else (74, 84, 102), r=1.5)
            if on:
                g.box(x + 1, top + 1, x + 9, top + 3, ACCENT_LIGHT, r=1.0)
        cells.append(finish(g))
    return cells


LOGO_COLOURS = {
    1488: ((40, 120, 230), (10, 50, 140)),   # default: blue
    1489: ((40, 180, 110), (10, 90, 50)),    # green
    1490: ((236, 110, 40), (150, 40, 10)),   # orange
    1491: ((150, 90, 220), (70, 30, 130)),   # violet
}


def logo(picture_id):
    top, bottom = LOGO_COLOURS[picture_id]

    def build():
        base = Layer(47, 47)
        base.box(1.5, 1.5, 45.5, 45.5, vgradient(top, bottom, 1.5, 45.5), r=10)
        base = base.outlined()
        g = Layer(47, 47)
        g.ring(23.5, 24.5, 12.5, 3.4, WHITE)
        # Aperture blades.
        import math
        for k in range(6):
            a = math.radians(k * 60 + 15)
            b = math.radians(k * 60 + 75)
            g.line(23.5 + math.cos(a) * 10.5, 24.5 + math.sin(a) * 10.5, 23.5 + math.cos(b) * 4.5,
                   24.5 + math.sin(b) * 4.5, 2.0, WHITE)
        g.box(32, 6.5, 40, 11, WHITE, r=1.5)
        return [finish(g, base)]

    return build


PICTURES = {
    # main panel
    1200: (42, 32, 1, exit_button),
    1201: (102, 39, 5, white_balance_buttons),
    1202: (32, 28, 3, self_timer_indicator),
    1203: (32, 28, 2, lambda: selectable(32, 28, review_delete)),
    1204: (32, 28, 2, lambda: selectable(32, 28, review_detail)),
    1205: (32, 22, 1, album_button),
    1206: (32, 28, 2, lambda: selectable(32, 28, review_send)),
    1207: (32, 22, 1, menu_button),
    1208: (102, 39, 4, storage_buttons),
    1209: (32, 28, 1, recording_mark),
    1210: (102, 39, 7, capture_size_buttons),
    1212: (32, 28, 3, camera_switch),
    1213: (32, 28, 2, lambda: selectable(32, 28, review_back)),
    1214: (32, 28, 10, capture_modes),
    1215: (45, 42, 2, lambda: key_button("right")),
    1216: (45, 42, 2, lambda: key_button("left")),
    1217: (32, 28, 1, lambda: zoom_single("+")),
    1218: (32, 28, 1, lambda: zoom_single("-")),
    1219: (32, 28, 2, lambda: zoom_hold("up")),
    1220: (32, 28, 2, lambda: zoom_hold("down")),
    1222: (40, 20, 1, next_template),
    1223: (32, 28, 1, finish_panorama),
    1224: (32, 28, 2, lambda: selectable(32, 28, review_contact)),
    1225: (11, 18, 1, lambda: review_arrow("left")),
    1226: (11, 18, 1, lambda: review_arrow("right")),
    1227: (14, 14, 2, option_marker),
    1228: (32, 28, 2, lambda: selectable(32, 28, review_accept)),
    1247: (32, 28, 3, flash_cells),
    1248: (16, 28, 2, gps_indicator),
    1250: (102, 39, 3, switch_camera_buttons),
    1251: (102, 39, 3, self_timer_buttons),
    1504: (32, 28, 3, focus_frame),
    1505: (122, 14, 1, show_bar_handle),
    1506: (320, 120, 1, control_bar_background),
    1507: (120, 10, 1, hide_bar_handle),
    1508: (32, 22, 1, sound_off),
    1509: (32, 22, 1, lambda: video_share_indicator(True)),
    1510: (32, 22, 1, lambda: video_share_indicator(False)),
    1511: (32, 28, 2, lambda: selectable(32, 28, review_share(True))),
    1512: (32, 28, 2, lambda: selectable(32, 28, review_share(False))),
    # menu panel
    1450: (32, 28, 1, close_button),
    1451: (32, 28, 2, lambda: tab_cells(tab_capture)),
    1453: (32, 28, 2, lambda: tab_cells(tab_color)),
    1454: (32, 28, 2, lambda: tab_cells(tab_picture)),
    1455: (32, 28, 2, lambda: tab_cells(tab_mode)),
    1456: (32, 28, 2, lambda: tab_cells(tab_settings)),
    1457: (13, 21, 1, lambda: arrow_single(13, 21, "right", 8, 13)),
    1458: (13, 21, 1, lambda: arrow_single(13, 21, "left", 8, 13)),
    1459: (32, 18, 1, lambda: page_marker("up")),
    1460: (32, 18, 1, lambda: page_marker("down")),
    1461: (32, 28, 2, lambda: tab_cells(tab_theme)),
    1462: (32, 28, 2, lambda: tab_cells(tab_multishot)),
    1463: (32, 28, 2, lambda: list_page("up")),
    1464: (32, 28, 2, lambda: list_page("down")),
    1467: (14, 14, 2, option_marker),
    1468: (36, 16, 1, lambda: pill_button(adjust_confirm)),
    1469: (36, 16, 1, lambda: pill_button(adjust_cancel)),
    1470: (36, 16, 1, lambda: pill_button(adjust_reset)),
    1483: (32, 28, 2, lambda: tab_cells(tab_storage)),
    1486: (80, 40, 5, adjustment_level),
}
for _id in LOGO_COLOURS:
    PICTURES[_id] = (47, 47, 1, logo(_id))

# The EV halves are built in pairs.
_ev_cache = {}


def _ev_picture(picture_id):
    def build():
        for level, (right, left) in enumerate(EV_PAIRS, start=1):
            if picture_id in (right, left):
                if level not in _ev_cache:
                    _ev_cache[level] = ev_halves(level)
                halves = _ev_cache[level]
                return [halves[0] if picture_id == right else halves[1]]
        raise KeyError(picture_id)
    return build


for _pair in EV_PAIRS:
    for _id in _pair:
        PICTURES[_id] = (51, 40, 1, _ev_picture(_id))


# Pictures with large gradients, quantised with ordered dithering.
DITHERED = {1506}


def build_picture(picture_id):
    """The finished strip of a picture, checked against its cell geometry."""
    w, h, cells, draw = PICTURES[picture_id]
    layers = draw()
    assert len(layers) == cells, (picture_id, len(layers), cells)
    for cell in layers:
        assert (cell.w, cell.h) == (w, h), (picture_id, cell.w, cell.h)
    return hstrip(layers)
