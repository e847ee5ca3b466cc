#!/usr/bin/env python3
"""Writes COUNT JPEG files DIR/j000.jpg... for the image rows: gradients under
coloured ellipses (Pillow, fixed seed, so every run makes the same files),
1600-plus pixels wide, every fifth one grey to keep a second colour space.

Usage: make_jpegs.py DIR COUNT
"""
import os
import random
import sys

from PIL import Image, ImageDraw


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    d, count = sys.argv[1], int(sys.argv[2])
    rnd = random.Random(20261217)
    for i in range(count):
        w, h = 1600 + 8 * i, 1200
        img = Image.linear_gradient("L").resize((w, h)).convert("RGB")
        draw = ImageDraw.Draw(img)
        for _ in range(60):
            x, y = rnd.randrange(w), rnd.randrange(h)
            draw.ellipse((x, y, x + rnd.randrange(20, 300), y + rnd.randrange(20, 300)),
                         fill=(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)))
        if i % 5 == 4:
            img = img.convert("L")
        img.save(os.path.join(d, "j%03d.jpg" % i), quality=88)
    return 0


if __name__ == "__main__":
    sys.exit(main())
