#!/usr/bin/env python3
"""Writes each toolbar picture's disabled state, NAME-disabled.svg, from NAME.svg.

Every colour becomes a grey of the same lightness, squeezed into a light range so the
picture reads as greyed out on the button face. Run it again after changing a picture.
"""
import pathlib
import re

HERE = pathlib.Path(__file__).resolve().parent
DARKEST, LIGHTEST = 0x88, 0xF4


def grey(match):
    value = match.group(1)
    r, g, b = (int(value[i:i + 2], 16) for i in (0, 2, 4))
    lightness = 0.299 * r + 0.587 * g + 0.114 * b
    level = round(DARKEST + lightness * (LIGHTEST - DARKEST) / 255)
    return "#{0:02x}{0:02x}{0:02x}".format(level)


for source in sorted(HERE.glob("*.svg")):
    if source.stem.endswith("-disabled"):
        continue
    text = re.sub(r"#([0-9a-fA-F]{6})\b", grey, source.read_text(encoding="utf-8"))
    text = text.replace("?>\n", "?>\n<!-- Disabled state of {}; written by {}. -->\n".format(
        source.name, pathlib.Path(__file__).name), 1)
    (HERE / (source.stem + "-disabled.svg")).write_text(text, encoding="utf-8")
