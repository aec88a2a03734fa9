#!/usr/bin/env python3
"""Draws the 16x16 flag icons of the language files and the keyboard layout
table into data/flags/ (PNG, transparent above and below the flag).

    tools/make_flags.py [OUTPUT-FOLDER]

Each flag fills a 14x10 field inside a one-pixel grey frame, rows 2 to 13."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pixelart import Canvas, write_png  # noqa: E402

KEY = (255, 0, 255)
FRAME = (90, 90, 90)
W, H = 14, 10  # the field

RED = (206, 17, 38)
WHITE = (255, 255, 255)
BLUE = (0, 56, 168)
NAVY = (1, 33, 105)
BLACK = (0, 0, 0)
GOLD = (255, 206, 0)
GREEN = (0, 146, 70)
YELLOW = (254, 223, 0)


def field(color):
    return Canvas(W, H, color)


def cross(f, columns, rows, color):
    """A cross over the whole field: the bar of the given columns and the bar of the given rows."""
    f.rect(columns[0], 0, columns[1], H - 1, color)
    f.rect(0, rows[0], W - 1, rows[1], color)


def bands(colors, vertical=False, sizes=None):
    """Equal (or given) bands across the field."""
    f = field(colors[0])
    total = W if vertical else H
    sizes = sizes or [total // len(colors)] * len(colors)
    sizes[len(sizes) // 2] += total - sum(sizes)
    pos = 0
    for color, size in zip(colors, sizes):
        if vertical:
            f.rect(pos, 0, pos + size - 1, H - 1, color)
        else:
            f.rect(0, pos, W - 1, pos + size - 1, color)
        pos += size
    return f


def nordic(back, color, inner=None):
    f = field(back)
    if inner:
        cross(f, (3, 6), (3, 6), color)
        color = inner
    cross(f, (4, 5), (4, 5), color)
    return f


def union_jack():
    f = field(NAVY)
    norm = (W * W + H * H) ** 0.5
    for y in range(H):
        for x in range(W):
            px, py = x + 0.5, y + 0.5
            # distance of the pixel centre to the nearer diagonal
            d = min(abs(H * px - W * py), abs(H * px + W * py - W * H)) / norm
            if d < 1.05:
                f.put(x, y, WHITE)
            if d < 0.5:
                f.put(x, y, RED)
    cross(f, (5, 8), (3, 6), WHITE)
    cross(f, (6, 7), (4, 5), RED)
    return f


def stars_and_stripes():
    f = field(WHITE)
    for y in range(0, H, 2):
        f.hline(0, W - 1, y, RED)
    f.rect(0, 0, 6, 4, NAVY)
    for y in (1, 3):
        for x in (1, 3, 5):
            f.put(x, y, WHITE)
    return f


def swiss():
    f = field(RED)
    f.rect(6, 2, 7, 7, WHITE)
    f.rect(4, 4, 9, 5, WHITE)
    return f


def czech():
    f = bands([WHITE, RED])
    f.polygon([(0, 0), (7, 5), (0, 10)], (17, 69, 126))
    return f


def portugal():
    f = bands([GREEN, RED], vertical=True, sizes=[6, 8])
    f.disc(5.5, 4.5, 2.2, YELLOW)
    f.disc(5.5, 4.5, 1.2, RED)
    return f


def brazil():
    f = field(GREEN)
    f.polygon([(7, 0.5), (13.5, 5), (7, 9.5), (0.5, 5)], YELLOW)
    f.disc(6.5, 4.5, 2.6, NAVY)
    return f


def japan():
    f = field(WHITE)
    f.disc(6.5, 4.5, 3.0, (188, 0, 45))
    return f


FLAGS = {
    "gb": union_jack,
    "us": stars_and_stripes,
    "de": lambda: bands([BLACK, (221, 0, 0), GOLD]),
    "at": lambda: bands([(237, 41, 57), WHITE, (237, 41, 57)]),
    "ch": swiss,
    "fr": lambda: bands([(0, 85, 164), WHITE, (239, 65, 53)], vertical=True),
    "be": lambda: bands([BLACK, (253, 218, 36), (239, 51, 64)], vertical=True),
    "it": lambda: bands([GREEN, WHITE, RED], vertical=True),
    "es": lambda: bands([(170, 21, 27), (241, 191, 0), (170, 21, 27)], sizes=[2, 6, 2]),
    "pt": portugal,
    "br": brazil,
    "nl": lambda: bands([(174, 28, 40), WHITE, (33, 70, 139)]),
    "ru": lambda: bands([WHITE, (0, 57, 166), (213, 43, 30)]),
    "pl": lambda: bands([WHITE, (220, 20, 60)]),
    "cz": czech,
    "hu": lambda: bands([(206, 41, 57), WHITE, (71, 112, 80)]),
    "se": lambda: nordic((0, 106, 167), (254, 204, 0)),
    "dk": lambda: nordic((200, 16, 46), WHITE),
    "no": lambda: nordic((186, 12, 47), WHITE, inner=(0, 32, 91)),
    "fi": lambda: nordic(WHITE, (0, 47, 108)),
    "jp": japan,
}


def icon(flag):
    c = Canvas(16, 16, KEY)
    c.frame(0, 2, 15, 13, FRAME)
    c.blit(flag, 1, 3)
    return c


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data", "flags")
    os.makedirs(out, exist_ok=True)
    for name, draw in sorted(FLAGS.items()):
        write_png(os.path.join(out, name + ".png"), icon(draw()), transparent=KEY)


if __name__ == "__main__":
    main()
