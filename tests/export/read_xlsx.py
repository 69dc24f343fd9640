#!/usr/bin/env python3
"""Prints an .xlsx workbook as plain lines for the export tests to compare:

    sheet NAME
    freeze CELL
    widths W1 W2 ...        (columns A to N)
    row CELL|CELL|...       (s:TEXT, n:NUMBER, b: in front of a bold cell, "-" for empty)

Backslash, "|" and control characters in texts are written as escapes.
"""
import sys

import openpyxl


def escape(text):
    out = []
    for c in text:
        if c == "\\":
            out.append("\\\\")
        elif c == "|":
            out.append("\\|")
        elif ord(c) < 0x20:
            out.append("\\x%02x" % ord(c))
        else:
            out.append(c)
    return "".join(out)


def cell_text(cell):
    value = cell.value
    if value is None:
        return "-"
    bold = "b:" if cell.font is not None and cell.font.b else ""
    if isinstance(value, str):
        return bold + "s:" + escape(value)
    if isinstance(value, float) and value.is_integer():
        value = int(value)
    return bold + "n:" + str(value)


def main():
    book = openpyxl.load_workbook(sys.argv[1])
    for sheet in book.worksheets:
        print("sheet " + sheet.title)
        print("freeze " + str(sheet.freeze_panes))
        widths = []
        for letter in "ABCDEFGHIJKLMN":
            widths.append("%g" % (sheet.column_dimensions[letter].width or 0))
        print("widths " + " ".join(widths))
        for row in sheet.iter_rows():
            print("row " + "|".join(cell_text(cell) for cell in row))


if __name__ == "__main__":
    main()
