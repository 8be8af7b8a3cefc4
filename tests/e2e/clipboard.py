#!/usr/bin/env python3
"""Pictures in and out of the real program beside its fixed save: a picture
named on the command line opens at start; a PNG and a copied file put on
the clipboard by another program (xclip) are pasted with Ctrl+V; the avatar
copied with Ctrl+C is read back from the clipboard by xclip and compared
with the fixed save at the same size (drawn at that size, so close to it,
not equal); the round preview shows on the screen and in no saved or copied
picture; "另存为…" writes PNG, JPEG and BMP drawn at the typed size and, of
an animation with a filter clicked, an animated GIF; the fixed save still
writes its BMP after all of this, and save as BMP at the box's own size is
that BMP byte for byte.

Run by session.sh inside Xvfb with a window manager:
    clipboard.py <program> <work dir>"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # nothing is written into the source tree

import desktop  # noqa: E402
import pixels  # noqa: E402
from desktop import Failure, poll, run  # noqa: E402
from user_session import (BOX, FILTER_BUTTONS, HEIGHT_BOX, TITLE, WIDTH_BOX, Session, client_of,  # noqa: E402
                          expect, expect_same)

ORANGE, BLUE = (200, 100, 50), (20, 60, 220)
BOX_AT = (16, 24)  # 图片框1 in the main window's client area
RED, GREEN = (230, 20, 20), (20, 200, 60)


def two_colours(top, bottom, width=40, height=30):
    return [[top if y < height // 2 else bottom for _ in range(width)] for y in range(height)]


def halves_of(saved, upper, lower, what):
    """The client area of a 185 x 185 save shows a two-colour picture
    stretched: each half its colour, away from the seam and the overlay."""
    client = client_of(saved)
    for y, want in ((20, upper), (80, upper), (100, lower), (130, lower)):
        for x in (5, 90, 177):
            expect(client[y][x] == want, f"{what}: client pixel ({x}, {y}) is {client[y][x]}, expected {want}")


def to_bmp(path, workdir):
    """Any picture file as rows of pixels, through ImageMagick."""
    out = os.path.join(workdir, "converted.bmp")
    run("convert", path, "-type", "TrueColor", f"BMP3:{out}")
    return pixels.read_bmp(out)


class Clipboard:
    """The CLIPBOARD selection as another program holds it: xclip serves
    what it was given until another owner takes the selection."""

    def __init__(self, workdir):
        self.workdir = workdir
        self.server = None

    def offer(self, target, data):
        self.release()
        path = os.path.join(self.workdir, "clipboard.data")
        with open(path, "wb") as f:
            f.write(data)
        self.server = subprocess.Popen(["xclip", "-selection", "clipboard", "-t", target, "-i", path],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        poll(f"xclip to own the clipboard with {target}",
             lambda: target in run("xclip", "-selection", "clipboard", "-t", "TARGETS", "-o", check=False), 10)

    def read(self, target):
        result = subprocess.run(["xclip", "-selection", "clipboard", "-t", target, "-o"], capture_output=True)
        return result.stdout if result.returncode == 0 else b""

    def release(self):
        if self.server and self.server.poll() is None:
            self.server.kill()
            self.server.wait()
        self.server = None


def save_as(s, path):
    """Ctrl+Shift+S, the full path typed into the dialog's name field, Enter.
    The key is not taken while a filter still runs: it is pressed again."""
    before = s.app.other_windows()
    for attempt in range(int(s.app.timeout(10))):
        s.app.activate(s.app.wid)
        s.app.key("ctrl+shift+s")
        try:
            dialog = s.app.wait_other_window("the save-as dialog", before, timeout=3)
            break
        except Failure:
            print(f"   Ctrl+Shift+S pressed again: no dialog after press {attempt + 1}", flush=True)
    else:
        raise Failure("no save-as dialog after Ctrl+Shift+S")
    s.app.activate(dialog)
    s.app.key("ctrl+a")
    s.app.type(path)
    s.app.key("Return")
    s.app.wait_gone("the save-as dialog", dialog)
    poll(f"{path} to be written", lambda: os.path.exists(path), s.app.timeout(30))


def toggle_round_preview(s):
    """Right-click on the picture box, then the menu's 圆形预览: the sixth
    entry (打开图片…, 粘贴图片, 复制头像, 另存为…, 选取区域…, 圆形预览) while
    the clipboard holds a picture."""
    before = s.app.other_windows()
    run("xdotool", "mousemove", "--window", str(s.app.wid), str(BOX_AT[0] + 92), str(BOX_AT[1] + 60), "click", "3")
    menu = s.app.wait_other_window("the picture box's menu", before)
    s.app.key("Down", "Down", "Down", "Down", "Down", "Down", "Return")
    s.app.wait_gone("the picture box's menu", menu)


def largest_difference(a, b):
    return max(abs(p[k] - q[k]) for ra, rb in zip(a, b) for p, q in zip(ra, rb) for k in range(3))


def mean_difference(a, b):
    diffs = [abs(p[k] - q[k]) for ra, rb in zip(a, b) for p, q in zip(ra, rb) for k in range(3)]
    return sum(diffs) / max(1, len(diffs))


def expect_drawn_at_size(rows, fixed, what, limit=6.0):
    """Copy and save as draw the avatar at the typed size: the same picture
    as the fixed save's stretched capture, only sharper."""
    expect(pixels.size_of(rows) == pixels.size_of(fixed), f"{what} is {pixels.size_of(rows)}")
    mean = mean_difference(rows, fixed)
    expect(mean <= limit, f"{what} differs from the fixed save by {mean:.2f} on average")
    return mean


def session(s, clipboard, workdir):
    # 1. Started with a file argument: the picture is in the box.
    halves_of(s.save(), ORANGE, BLUE, "the picture named on the command line")
    s.ok("a picture named on the command line opens at start")

    # 2. A PNG put on the clipboard by another program, pasted with Ctrl+V
    #    (the focus is not in an edit box).
    png = os.path.join(workdir, "pasted.png")
    bmp = os.path.join(workdir, "pasted-source.bmp")
    pixels.write_bmp(bmp, two_colours(RED, GREEN))
    run("convert", f"BMP3:{bmp}", png)
    with open(png, "rb") as f:
        clipboard.offer("image/png", f.read())
    s.app.activate(s.app.wid)
    s.app.key("ctrl+v")
    poll("the pasted picture", lambda: client_of(s.save())[20][90] == RED, s.app.timeout(10), interval=0.2)
    halves_of(s.save(), RED, GREEN, "the pasted PNG")
    s.ok("a PNG on the clipboard from xclip is pasted with Ctrl+V")

    # 3. A copied file (a file URL), pasted: it opens as a dropped file.
    copied = os.path.join(workdir, "copied file.bmp")
    pixels.write_bmp(copied, two_colours(BLUE, ORANGE))
    clipboard.offer("text/uri-list", ("file://" + copied.replace(" ", "%20") + "\r\n").encode())
    s.app.activate(s.app.wid)
    s.app.key("ctrl+v")
    poll("the pasted file", lambda: client_of(s.save())[20][90] == BLUE, s.app.timeout(10), interval=0.2)
    halves_of(s.save(), BLUE, ORANGE, "the pasted file")
    s.ok("a file URL on the clipboard is pasted as the file")
    clipboard.release()

    # 4. Ctrl+C copies the avatar drawn at the typed size: read back by
    #    xclip, it is the fixed save's picture at that size, drawn sharp.
    s.type_into(WIDTH_BOX, "120")
    s.type_into(HEIGHT_BOX, "-50")
    fixed = s.save()
    expect(pixels.size_of(fixed) == (120, 93), f"the fixed save is {pixels.size_of(fixed)}")
    s.app.click(s.app_focus_point[0], s.app_focus_point[1])  # away from the edit boxes
    s.app.key("ctrl+c")
    copied_png = poll("the copied avatar on the clipboard",
                      lambda: clipboard.read("image/png") or None, s.app.timeout(10), interval=0.2)
    path = os.path.join(workdir, "copied.png")
    with open(path, "wb") as f:
        f.write(copied_png)
    mean = expect_drawn_at_size(to_bmp(path, workdir), fixed, "the avatar read back from the clipboard")
    s.ok(f"Ctrl+C copies the avatar; xclip reads back the fixed save's picture at 120 x -50 (mean {mean:.2f})")

    # 5. The round preview, from the picture box's menu: the corners of the
    #    box darken on the screen, its middle stays; saves and copies hold
    #    none of it.
    shot = os.path.join(workdir, "window.bmp")
    before = desktop.window_pixels(s.app.wid, shot)
    toggle_round_preview(s)
    corner, middle = (BOX_AT[0] + 1 + 3, BOX_AT[1] + 1 + 3), (BOX_AT[0] + 1 + 91, BOX_AT[1] + 1 + 60)
    after = poll("the round preview on the screen",
                 lambda: (lambda rows: rows if sum(rows[corner[1]][corner[0]]) < sum(before[corner[1]][corner[0]]) - 60
                          else None)(desktop.window_pixels(s.app.wid, shot)), s.app.timeout(10), interval=0.2)
    expect(after[middle[1]][middle[0]] == before[middle[1]][middle[0]],
           f"the middle of the box changed under the round preview: {after[middle[1]][middle[0]]}")
    expect_same(s.save(), fixed, "the fixed save with the round preview on")
    s.app.click(s.app_focus_point[0], s.app_focus_point[1])
    s.app.key("ctrl+c")
    poll("the copied avatar without the preview", lambda: clipboard.read("image/png") or None, s.app.timeout(10))
    with open(path, "wb") as f:
        f.write(clipboard.read("image/png"))
    expect_drawn_at_size(to_bmp(path, workdir), fixed, "the avatar copied with the round preview on")
    s.ok("the round preview dims the box's corners on the screen and is in no saved or copied picture")

    # 6. Save as PNG, JPEG and BMP at the same size.
    out = os.path.join(workdir, "saved as")
    os.makedirs(out)
    save_as(s, os.path.join(out, "avatar.png"))
    with open(os.path.join(out, "avatar.png"), "rb") as f:
        expect(f.read(8) == b"\x89PNG\r\n\x1a\n", "avatar.png is no PNG")
    expect_drawn_at_size(to_bmp(os.path.join(out, "avatar.png"), workdir), fixed, "the PNG saved as")
    save_as(s, os.path.join(out, "avatar.jpg"))
    with open(os.path.join(out, "avatar.jpg"), "rb") as f:
        expect(f.read(3) == b"\xff\xd8\xff", "avatar.jpg is no JPEG")
    jpeg_mean = expect_drawn_at_size(to_bmp(os.path.join(out, "avatar.jpg"), workdir), fixed, "the JPEG saved as",
                                     limit=8.0)
    save_as(s, os.path.join(out, "avatar.bmp"))
    expect_drawn_at_size(pixels.read_bmp(os.path.join(out, "avatar.bmp")), fixed, "the BMP saved as")
    s.ok(f"save as: PNG, JPEG (mean {jpeg_mean:.2f}) and BMP drawn at 120 x 93")
    #    At the box's own size, save as BMP is the fixed save byte for byte.
    s.type_into(WIDTH_BOX, "")
    s.type_into(HEIGHT_BOX, "")
    s.save()
    with open(s.saved, "rb") as f:
        fixed_bytes = f.read()
    save_as(s, os.path.join(out, "at 185.bmp"))
    with open(os.path.join(out, "at 185.bmp"), "rb") as f:
        expect(f.read() == fixed_bytes, "the BMP saved as at 185 x 185 is not the fixed save byte for byte")
    s.ok("save as BMP at 185 x 185 is the fixed save byte for byte")
    s.type_into(WIDTH_BOX, "120")
    s.type_into(HEIGHT_BOX, "-50")
    s.app.click(s.app_focus_point[0], s.app_focus_point[1])  # away from the edit boxes

    # 7. An animation, pasted as a copied file, 滤镜黑白 clicked on it, saved
    #    as a GIF: every frame, the delays and the loop count, each frame grey.
    animation = os.path.join(workdir, "animation.gif")
    run("convert", "-size", "40x30", "-delay", "30", "xc:#d02020", "-delay", "60", "xc:#2040d0",
        "-loop", "3", animation)
    clipboard.offer("text/uri-list", ("file://" + animation + "\r\n").encode())
    s.app.activate(s.app.wid)
    s.app.key("ctrl+v")
    clipboard.release()
    s.app.click(*FILTER_BUTTONS["gray"])
    gif = os.path.join(out, "avatar.gif")
    save_as(s, gif)
    frames = run("identify", "-format", "%T %W %H\n", gif).split()  # the canvas: a frame may be only what changed
    expect(frames == ["30", "120", "93", "60", "120", "93"], f"the GIF's frames are {frames}")
    loops = [line.split(":")[1].strip() for line in run("identify", "-verbose", gif).splitlines()
             if line.strip().startswith("Iterations:")]
    expect(loops[:1] == ["3"], f"the GIF's loop count reads {loops}")
    for index in (0, 1):
        rows = to_bmp(f"{gif}[{index}]", workdir)
        r, g, b = rows[30][60]
        expect(r == g == b, f"frame {index} is not grey: {(r, g, b)}")
    s.ok("save as GIF keeps the animation: two frames, 30 and 60 hundredths, three loops, both grey")

    # 8. The fixed save still writes its BMP, at the typed size.
    s.type_into(WIDTH_BOX, "")
    s.type_into(HEIGHT_BOX, "")
    final = s.save()
    expect(pixels.size_of(final) == (BOX, BOX), f"the fixed save is {pixels.size_of(final)} at last")
    s.ok("the fixed save still writes its 185 x 185 BMP")

    s.close_with_esc()


def main():
    program, workdir = sys.argv[1], sys.argv[2]
    home, env = desktop.session_env(workdir)
    start = os.path.join(workdir, "start picture.bmp")
    pixels.write_bmp(start, two_colours(ORANGE, BLUE, 60, 30))
    clipboard = Clipboard(workdir)

    def body(app):
        s = Session(app, home, workdir)
        # A place to click that takes the focus away from the edit boxes and
        # changes nothing: the selected radio button "调整框大小".
        s.app_focus_point = (16 + 8 + 8, 218 + 158 + 8)
        session(s, clipboard, workdir)

    return desktop.run_session(program, env, "clipboard", TITLE, body, args=[start], on_exit=clipboard.release)


if __name__ == "__main__":
    sys.exit(main())
