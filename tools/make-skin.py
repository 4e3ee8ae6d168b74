#!/usr/bin/env python3
"""Draws the main window's artwork: the console skin (1x and 2x), the lit power light
(1x and 2x) and the program icon, into forms/.

The pictures are described once, in skin pixels, as ImageMagick drawing primitives (MVG);
the 2x versions are the same drawing rendered at twice the size, so they stay crisp.
Needs Python 3 and ImageMagick's `convert`. The generated PNGs are committed, so the
build never runs this script.

    tools/make-skin.py [--out DIR]
"""
import argparse
import math
import os
import subprocess
import tempfile

SKIN_W, SKIN_H = 288, 507

# Geometry the program depends on: the window outline, the screen window, the power
# light and the button areas that take mouse presses (all in skin pixels).
OUTLINE = [(3, 9), (8, 5), (278, 5), (283, 8), (283, 466), (279, 476), (273, 482),
           (268, 485), (243, 492), (222, 495), (192, 499), (169, 501), (119, 501),
           (94, 499), (72, 496), (49, 492), (33, 489), (22, 486), (17, 485), (13, 483),
           (10, 480), (5, 473), (3, 468)]
SCREEN = (64, 54, 160, 144)
POWER_LIGHT = (24, 88, 12, 13)
DPAD_CENTRE = (61, 333)
B_CENTRE = (192, 342)
A_CENTRE = (244.5, 325)
SELECT_CENTRE = (121, 416.5)
START_CENTRE = (164.5, 416.5)

FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'
FONT_BOLD = '/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf'
FONT_BOLD_OBLIQUE = '/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf'

BODY_TOP, BODY_BOTTOM = '#dcd9d1', '#c8c4ba'
BODY_RIM = '#9d988d'
RECESS = '#c4c0b5'
FRAME_TOP, FRAME_BOTTOM = '#5d606d', '#484a55'
INK = '#2d3f86'
BUTTON_LIGHT, BUTTON_DARK = '#bd3068', '#7a1240'
DPAD = '#2e2f35'


def gradient(name, x1, y1, x2, y2, stops, kind='linear'):
    rows = ["push gradient '%s' %s %g,%g %g,%g" % (name, kind, x1, y1, x2, y2)]
    rows += ["stop-color '%s' %g" % (colour, offset) for offset, colour in stops]
    rows.append('pop gradient')
    return rows


def shape(fill, *primitives, stroke=None, width=1):
    """Primitives drawn in their own graphic context: ImageMagick keeps a gradient fill
    alive across later plain fills, so every fill gets a fresh context."""
    rows = ['push graphic-context', "fill '%s'" % fill]
    rows.append("stroke '%s' stroke-width %g" % (stroke, width) if stroke else 'stroke none')
    return rows + list(primitives) + ['pop graphic-context']


def capsule(cx, cy, length, thickness, angle, fill, stroke=None):
    """A pill of the given length and thickness, centred at (cx, cy), turned by angle degrees."""
    half_l, half_t = length / 2, thickness / 2
    return shape(fill, 'translate %g,%g' % (cx, cy), 'rotate %g' % angle,
                 'roundrectangle %g,%g %g,%g %g,%g'
                 % (-half_l, -half_t, half_l, half_t, half_t, half_t), stroke=stroke)


def text(x, y, string, size, font=FONT_BOLD, fill=INK, anchor='middle'):
    return shape(fill, "font '%s'" % font, 'font-size %g' % size, 'text-anchor %s' % anchor,
                 "text %g,%g '%s'" % (x, y, string))


def line(x1, y1, x2, y2, colour, width=1):
    return shape('none', 'line %g,%g %g,%g' % (x1, y1, x2, y2), stroke=colour, width=width)


def screen_frame_path(left, top, right, bottom, r, big_r):
    """Rounded rectangle whose bottom-right corner is rounder than the others."""
    return ("path 'M %g,%g L %g,%g A %g,%g 0 0 1 %g,%g L %g,%g A %g,%g 0 0 1 %g,%g "
            "L %g,%g A %g,%g 0 0 1 %g,%g L %g,%g A %g,%g 0 0 1 %g,%g Z'"
            % (left + r, top, right - r, top, r, r, right, top + r,
               right, bottom - big_r, big_r, big_r, right - big_r, bottom,
               left + r, bottom, r, r, left, bottom - r,
               left, top + r, r, r, left + r, top))


def mix(c1, c2, t):
    """Colour between c1 (t = 0) and c2 (t = 1), both '#rrggbb'."""
    a = [int(c1[i:i + 2], 16) for i in (1, 3, 5)]
    b = [int(c2[i:i + 2], 16) for i in (1, 3, 5)]
    return '#' + ''.join('%02x' % round(x + (y - x) * t) for x, y in zip(a, b))


def power_light(lit):
    x, y, w, h = POWER_LIGHT
    cx, cy = x + w / 2, y + h / 2
    rx, ry = w / 2 - 0.5, h / 2 - 0.5
    if not lit:
        return shape('#3c1613', 'ellipse %g,%g %g,%g 0,360' % (cx, cy, rx, ry), stroke='#24262d')
    # A glow: shrinking ellipses drifting towards the upper left, dark red to near white
    # (ImageMagick's radial gradients do not render, so the steps are drawn one by one).
    rows = shape('#8c0a08', 'ellipse %g,%g %g,%g 0,360' % (cx, cy, rx, ry), stroke='#24262d')
    steps = 8
    for i in range(1, steps):
        t = i / steps
        colour = mix('#a80c0a', '#ff3a22', t / 0.7) if t < 0.7 else mix('#ff3a22', '#fff2e6', (t - 0.7) / 0.3)
        rows += shape(colour, 'ellipse %g,%g %g,%g 0,360'
                      % (cx - 1.6 * t, cy - 1.8 * t, rx * (1 - 0.8 * t), ry * (1 - 0.8 * t)))
    return rows


def skin_drawing(lit):
    """MVG rows of the whole console front, in skin pixels."""
    rows = ['push defs']
    rows += gradient('body', 0, 0, 0, SKIN_H, [(0, BODY_TOP), (1, BODY_BOTTOM)])
    rows += gradient('frame', 0, 24, 0, 234, [(0, FRAME_TOP), (1, FRAME_BOTTOM)])
    rows.append('pop defs')

    # Body: the whole picture, so the window's cut edge always falls on body colour;
    # a rim just inside the outline gives the edge some depth.
    rows += shape('url(#body)', 'rectangle 0,0 %d,%d' % (SKIN_W, SKIN_H))
    rows += shape('none', 'polygon ' + ' '.join('%g,%g' % p for p in OUTLINE),
                  stroke=BODY_RIM, width=3)
    # Cartridge-slot groove along the top.
    rows += line(10, 17, 276, 17, '#b3aea3') + line(10, 18.2, 276, 18.2, '#eeebe4')

    # Screen frame with its stripes, the screen window, the power light and its label.
    rows += shape('url(#frame)', screen_frame_path(14, 24, 274, 234, 10, 38))
    for y, colour in ((35, '#a0305e'), (39.5, '#3f58b0')):
        rows += line(26, y, 150, y, colour, 1.5) + line(234, y, 262, y, colour, 1.5)
    sx, sy, sw, sh = SCREEN
    rows += shape('#26282e', 'rectangle %g,%g %g,%g' % (sx - 2, sy - 2, sx + sw + 1, sy + sh + 1))
    rows += shape('#3b4030', 'rectangle %g,%g %g,%g' % (sx, sy, sx + sw - 1, sy + sh - 1))
    rows += power_light(lit)
    rows += text(30, 112, 'POWER', 6, FONT_BOLD, '#b9bbc6')

    rows += text(22, 262, 'KESTRIX', 17, FONT_BOLD_OBLIQUE, INK, 'start')

    # Direction pad in its round recess, an arrow on each arm.
    px, py = DPAD_CENTRE
    rows += shape(RECESS, 'circle %g,%g %g,%g' % (px, py, px + 41, py))
    rows += shape(DPAD, 'roundrectangle 49,298 73,368 3,3', 'roundrectangle 26,321 96,345 3,3')
    rows += shape('#3b3c44', 'circle %g,%g %g,%g' % (px, py, px + 6.5, py))
    rows += shape('#585a63', 'polygon 61,302 56,309 66,309', 'polygon 61,364 56,357 66,357',
                  'polygon 30,333 37,328 37,338', 'polygon 92,333 85,328 85,338')

    # B and A on a shared slanted recess, A the higher one.
    bx, by = B_CENTRE
    ax, ay = A_CENTRE
    angle = math.degrees(math.atan2(ay - by, ax - bx))
    rows += capsule((ax + bx) / 2, (ay + by) / 2, math.hypot(ax - bx, ay - by) + 44, 44,
                    angle, RECESS)
    for cx, cy, label in ((bx, by, 'B'), (ax, ay, 'A')):
        rows += ['push defs']
        rows += gradient('button' + label, 0, cy - 16, 0, cy + 16,
                         [(0, BUTTON_LIGHT), (1, BUTTON_DARK)])
        rows += ['pop defs']
        rows += shape('url(#button%s)' % label, 'circle %g,%g %g,%g' % (cx, cy, cx + 15.5, cy),
                      stroke='#5a0c2e')
        rows += shape('#e07aa0', 'ellipse %g,%g 6,3 0,360' % (cx - 4, cy - 8))
        rows += text(cx + 12, cy + 29, label, 11)

    # Select and Start: slanted pills in small recesses, labels below.
    for (cx, cy), label in ((SELECT_CENTRE, 'SELECT'), (START_CENTRE, 'START')):
        rows += capsule(cx, cy, 32, 13, -20, RECESS)
        rows += capsule(cx, cy, 24, 7, -20, '#6e707a', '#4a4c55')
        rows += text(cx, cy + 20, label, 7)

    # Speaker grille: six slanted slots at the bottom right, each with a lit lower lip.
    for k in range(6):
        offset = (k - 2.5) * 11
        cx = 236 + 0.5 * offset
        cy = 448 + 0.866 * offset
        rows += capsule(cx + 0.6, cy + 1, 56, 6, -30, '#eeebe4')
        rows += capsule(cx, cy, 56, 6, -30, '#7b776d')
    return rows


def icon_drawing():
    """MVG rows of the 32 x 32 program icon: the console front in miniature."""
    rows = ['push defs']
    rows += gradient('body', 0, 0, 0, 32, [(0, BODY_TOP), (1, BODY_BOTTOM)])
    rows.append('pop defs')
    rows += shape('url(#body)', 'roundrectangle 5.5,0.5 26.5,31.5 2,2', stroke=BODY_RIM)
    rows += shape(FRAME_BOTTOM, screen_frame_path(7.5, 2.5, 24.5, 15.5, 1.5, 4))
    rows += shape('#a8c070', 'rectangle 10,4.5 22,13.5')
    rows += shape(DPAD, 'rectangle 10,19 12,26', 'rectangle 7.5,21.5 14.5,23.5')
    rows += shape(BUTTON_DARK, 'circle 19.5,24 21.2,24', 'circle 23.5,21.5 25.2,21.5')
    return rows


def render(rows, width, height, scale, out, background='none', crop=None, colours=256):
    """Renders the drawing at `scale` into a width x height picture (optionally cropped)."""
    drawing = ['scale %g,%g' % (scale, scale)] + rows
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, 'raw.png')
        subprocess.run(['convert', '-size', '%dx%d' % (width * scale, height * scale),
                        'xc:' + background, '-draw', '\n'.join(drawing), raw], check=True)
        args = ['convert', raw]
        if crop:
            x, y, w, h = crop
            args += ['-crop', '%dx%d+%d+%d' % (w * scale, h * scale, x * scale, y * scale),
                     '+repage']
        # 8-bit palettized, like the console pictures have always been.
        args += ['-dither', 'None', '-colors', str(colours), '-strip', 'PNG8:' + out]
        subprocess.run(args, check=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--out', default=os.path.join(here, '..', 'forms'))
    out = parser.parse_args().out
    os.makedirs(out, exist_ok=True)
    for scale, suffix in ((1, ''), (2, '2x')):
        render(skin_drawing(False), SKIN_W, SKIN_H, scale,
               os.path.join(out, 'skin%s.png' % suffix), '#000000')
        # The lit light is cut from the skin drawn with the light on, so its corners
        # match the frame behind it exactly.
        render(skin_drawing(True), SKIN_W, SKIN_H, scale,
               os.path.join(out, 'batt%s.png' % suffix), '#000000', crop=POWER_LIGHT)
    render(icon_drawing(), 32, 32, 1, os.path.join(out, 'icon.png'))


if __name__ == '__main__':
    main()
