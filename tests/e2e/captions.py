#!/usr/bin/env python3
"""No caption's ink touches the right edge of its box in the real window.

The program runs in Xvfb with openbox (captions.sh); this script takes the
window's pixels as the screen shows them and looks, for every captioned
control, at the last column its caption may use: for a label, a check box
or a radio button the box's last visible column (a control stacked above
covers the rest), for a button and an edit box the column just inside its
one-pixel border (an edit box also on the left: a box that scrolls cuts its
first digit there). A pixel there is ink when it stands out from the
background, which is blended from that column's pixels above and below the
caption (a skin's gradient runs from top to bottom).

    captions.py <window id> <screenshot path>"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # nothing is written into the source tree

import desktop  # noqa: E402

G3 = (208, 18)    # 分组框3
G2 = (16, 218)    # 分组框2
G1 = (208, 219)   # 分组框1

# name, container, left, top, width, height, kind, the visible right end
# (exclusive) when a control stacked above covers the box's right part.
CONTROLS = [
    ("标签15", G3, 322, 157, 48, 16, "label", None),
    ("标签14", G3, 240, 157, 45, 16, "label", None),
    ("标签13", G3, 156, 158, 48, 16, "label", None),
    ("标签12", G3, 9, 157, 55, 16, "label", None),
    ("标签11", G3, 208, 125, 144, 24, "label", None),
    ("编辑框4", G3, 166, 130, 31, 14, "edit", None),
    ("标签10", G3, 136, 129, 65, 16, "label", 166),   # under 编辑框4
    ("编辑框3", G3, 98, 130, 31, 14, "edit", None),
    ("标签9", G3, 67, 129, 65, 16, "label", 98),      # under 编辑框3
    ("标签8", G3, 8, 129, 55, 16, "label", None),
    ("按钮3", G3, 328, 94, 72, 22, "button", None),
    ("标签7", G3, 152, 96, 55, 16, "label", None),
    ("标签6", G3, 8, 97, 55, 16, "label", None),
    ("按钮2", G3, 329, 59, 72, 22, "button", None),
    ("标签5", G3, 8, 61, 55, 16, "label", None),
    ("标签4", G3, 7, 25, 55, 16, "label", None),
    ("编辑框2", G3, 64, 59, 256, 22, "edit", None),
    ("按钮1", G3, 328, 23, 72, 22, "button", None),
    ("单选框2", G2, 92, 159, 88, 16, "label", None),
    ("单选框1", G2, 8, 158, 88, 16, "label", 92),     # under 单选框2
    ("按钮8", G1, 280, 77, 120, 22, "button", None),
    ("按钮7", G1, 344, 48, 58, 22, "button", None),
    ("按钮6", G1, 277, 48, 58, 22, "button", None),
    ("按钮5", G1, 344, 18, 58, 22, "button", None),
    ("按钮4", G1, 277, 18, 58, 22, "button", None),
    ("选择框6", G1, 192, 48, 80, 24, "label", None),
    ("选择框5", G1, 192, 16, 80, 24, "label", None),
    ("标签3", G1, 16, 128, 78, 24, "label", None),
    ("标签2", G1, 16, 88, 78, 24, "label", None),
    ("选择框4", G1, 104, 48, 80, 24, "label", None),
    ("选择框3", G1, 104, 16, 80, 24, "label", None),
    ("选择框2", G1, 16, 48, 80, 24, "label", None),
    ("选择框1", G1, 16, 16, 80, 24, "label", None),
]

# Too small for its caption with the installed typefaces, whatever the font
# size: eight Han characters leave 48 pixels of the 144 for "185*185", and
# the installed typefaces draw digits 7 to 7.6 pixels wide at 9 points.
SHORT = {"标签11"}

INK = 64  # a channel this far from the background is ink


def ink_in_column(rows, x, top, bottom):
    """Rows strictly between top and bottom where column x holds ink. Rows
    top and bottom lie above and below the caption; the background between
    them is their colours blended by height, which also follows a skin's
    vertical gradient."""
    a, b = rows[top][x], rows[bottom][x]
    hits = []
    for y in range(top + 1, bottom):
        t = (y - top) / (bottom - top)
        background = [a[c] + (b[c] - a[c]) * t for c in range(3)]
        if max(abs(rows[y][x][c] - background[c]) for c in range(3)) > INK:
            hits.append(y)
    return hits


def edit_box_bottom(rows, left, top):
    """The last row of an edit box's left border: the box grows to one text
    line plus its edges, whatever height the layout gives it."""
    border = rows[top][left]
    y = top
    while y + 1 < len(rows) and rows[y + 1][left] == border:
        y += 1
    return y


def check(rows):
    faults, notes = [], []
    for name, (gx, gy), x, y, w, h, kind, visible_right in CONTROLS:
        left, top = gx + x, gy + y
        right = gx + visible_right if visible_right else left + w   # exclusive
        bottom = top + h - 1                                          # inclusive
        if kind == "label":
            columns, above, below = [right - 1], top, bottom
        elif kind == "button":   # inside the border and its rounded corners
            columns, above, below = [right - 2], top + 2, bottom - 2
        else:                    # edit box: inside the border at both ends
            bottom = edit_box_bottom(rows, left, top)
            columns, above, below = [left + 1, right - 2], top + 1, bottom - 1
        for column in columns:
            hits = ink_in_column(rows, column, above, below)
            if hits:
                where = f"{name}: ink in column {column - left} of its box, rows {hits[0] - top}..{hits[-1] - top}"
                (notes if name in SHORT else faults).append(where)
    return faults, notes


def main():
    wid, shot = int(sys.argv[1]), sys.argv[2]
    # The first paint may still be on its way: take pictures until two agree.
    last = [None]

    def settled():
        rows = desktop.window_pixels(wid, shot)
        same = rows == last[0]
        last[0] = rows
        return rows if same else None
    rows = desktop.poll("the window's pixels to settle", settled, 10, interval=0.3)
    faults, notes = check(rows)
    for n in notes:
        print(f"known short box, {n}")
    for f in faults:
        print(f"FAIL {f}")
    print(f"{len(CONTROLS)} captioned controls looked at, {len(faults)} with ink at the edge; screenshot {shot}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
