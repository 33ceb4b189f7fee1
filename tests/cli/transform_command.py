#!/usr/bin/env python3
"""reelcraft-cli transform, read back with giflib (gifref_dump) and ImageMagick.

Every case makes its input at test time, runs the command and reads the saved file:
frames, delays, offsets, disposal and transparency through giflib; the screens a
viewer sees through ImageMagick's -coalesce, compared exactly where pixels only move
and within a PSNR bound where they are resampled.
  transform_command.py --cli PATH --ref GIFREF_DUMP [CASE]
"""
import hashlib
import json
import math
import os
import subprocess

import case_runner

CONVERT = "/usr/bin/convert"


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, **kw)


def magick(*args):
    out = run([CONVERT, *args])
    assert out.returncode == 0, out.stderr.decode()
    return out.stdout


class Tools:
    def __init__(self, cli, ref, tmp):
        self.cli, self.ref, self.tmp = cli, ref, tmp

    def path(self, name):
        return os.path.join(self.tmp, name)

    def transform(self, src, dst, *steps):
        out = run([self.cli, "transform", src, dst, *steps], text=True)
        assert out.returncode == 0, f"transform {' '.join(steps)} failed: {out.stderr}"

    def dump(self, path):
        out = run([self.ref, path], text=True)
        assert out.returncode == 0, out.stderr
        return json.loads(out.stdout)


def screens(path, *ops):
    """(width, height, [RGBA bytes per frame]) of the coalesced frames after `ops`;
    fully transparent pixels read as 0,0,0,0 whatever colour a writer left there."""
    size = magick(path, "-coalesce", *ops, "-format", "%w %h\n", "info:").split()
    width, height = int(size[0]), int(size[1])
    raw = magick(path, "-coalesce", *ops, "-depth", "8", "rgba:-")
    frame = width * height * 4
    frames = []
    for at in range(0, len(raw), frame):
        data = bytearray(raw[at:at + frame])
        for p in range(0, frame, 4):
            if data[p + 3] == 0:
                data[p:p + 4] = b"\0\0\0\0"
        frames.append(bytes(data))
    return width, height, frames


def psnr(a, b):
    """PSNR over red, green and blue of two equally sized RGBA frames."""
    err = 0
    n = 0
    for p in range(0, len(a), 4):
        for c in range(3):
            d = a[p + c] - b[p + c]
            err += d * d
        n += 3
    return 99.0 if err == 0 else 10 * math.log10(255 * 255 * n / err)


def delays(dump):
    return [f["delay"] for f in dump["frames"]]


def layered_input(t):
    """Frames that paint over each other: partial frames, transparency, disposals."""
    src = t.path("in.gif")
    magick("-size", "48x32", "-delay", "10", "xc:white", "-seed", "3", "plasma:fractal",
           "-fill", "red", "-draw", "circle 24,16 24,4", "-delay", "25", "-size", "48x32", "xc:none",
           "-fill", "blue", "-draw", "rectangle 4,4 20,12", "-dispose", "Background", "-delay", "15",
           "-size", "48x32", "xc:none", "-fill", "green", "-draw", "rectangle 30,20 44,28",
           "-colors", "64", "-loop", "0", "-layers", "Optimize", src)
    return src


def case_pixel_moves_match_imagemagick(t):
    src = layered_input(t)
    before = t.dump(src)
    assert len({(f["left"], f["top"], f["width"], f["height"]) for f in before["frames"]}) > 1, "no partial frames"
    table = [
        (["--rotate", "90"], ["-rotate", "90"]),
        (["--rotate", "180"], ["-rotate", "180"]),
        (["--rotate", "270"], ["-rotate", "270"]),
        (["--flip", "h"], ["-flop"]),
        (["--flip", "v"], ["-flip"]),
        (["--crop", "5,4,30,20"], ["-crop", "30x20+5+4", "+repage"]),
        (["--crop", "40,20,100,100"], ["-crop", "8x12+40+20", "+repage"]),
        (["--canvas", "60x40"], ["-background", "none", "-gravity", "center", "-extent", "60x40"]),
        (["--canvas", "40x20,bottomright"], ["-gravity", "southeast", "-crop", "40x20+0+0", "+repage"]),
        (["--rotate", "90", "--flip", "h"], ["-rotate", "90", "-flop"]),
    ]
    for steps, reference in table:
        out = t.path("out.gif")
        t.transform(src, out, *steps)
        ours, theirs = screens(out), screens(src, *reference)
        assert ours[:2] == theirs[:2], f"{steps}: size {ours[:2]} != {theirs[:2]}"
        assert ours[2] == theirs[2], f"{steps}: the screens differ"
        after = t.dump(out)
        assert delays(after) == delays(before), f"{steps}: delays {delays(after)}"
        assert after["loop_count"] == before["loop_count"], steps
        # Pixels moved, not re-quantized: the same colour tables (a grown canvas may
        # add a transparent entry for the first frame's new area).
        grown = len(after["global_colors"]) - len(before["global_colors"])
        assert after["global_colors"][:len(before["global_colors"])] == before["global_colors"], steps
        assert grown == 0 or steps[0] == "--canvas", steps
        assert [f["local_colors"][:len(g["local_colors"])] for f, g in zip(after["frames"], before["frames"])] == \
            [f["local_colors"] for f in before["frames"]], steps
        if steps[0] in ("--rotate", "--flip"):
            assert [f["disposal"] for f in after["frames"]] == [f["disposal"] for f in before["frames"]], steps
            assert [f["transparent_index"] for f in after["frames"]] == \
                [f["transparent_index"] for f in before["frames"]], steps
            assert sorted((f["width"], f["height"]) for f in after["frames"]) == sorted(
                ((f["height"], f["width"]) if steps[1] in ("90", "270") else (f["width"], f["height"]))
                for f in before["frames"]), steps


def case_resize_close_to_imagemagick(t):
    src = t.path("in.gif")
    magick("-size", "160x120", "-delay", "8", "-seed", "5", "plasma:fractal", "-seed", "6", "plasma:fractal",
           "-blur", "0x2", "-colors", "256", "-loop", "0", src)
    for size in ("80x60", "57x43", "240x180"):
        out = t.path("out.gif")
        t.transform(src, out, "--resize", size)
        ours = screens(out)
        theirs = screens(src, "-resize", size + "!")
        assert ours[:2] == theirs[:2], f"{size}: {ours[:2]} != {theirs[:2]}"
        for i, (a, b) in enumerate(zip(ours[2], theirs[2])):
            value = psnr(a, b)
            # Smooth gives 34.6 to 36.9 dB here, a nearest-pixel resize 30.5 to 34.9.
            assert value > 34, f"{size}, frame {i}: PSNR {value:.1f} dB"
        assert delays(t.dump(out)) == [8, 8]
    out = t.path("width.gif")
    t.transform(src, out, "--width", "100")
    assert screens(out)[:2] == (100, 75)


def case_resize_keeps_transparency_and_pixel_art(t):
    src = t.path("disc.gif")
    magick("-size", "64x64", "xc:none", "-fill", "#d02030", "-draw", "circle 32,32 32,8", src)
    out = t.path("out.gif")
    t.transform(src, out, "--resize", "20x20")
    _, _, (ours,) = screens(out)
    _, _, (theirs,) = screens(src, "-resize", "20x20")
    agree = sum((ours[p + 3] > 127) == (theirs[p + 3] > 127) for p in range(0, len(ours), 4))
    assert agree >= 0.95 * 400, f"transparent where ImageMagick is not: {400 - agree} pixels"
    colours = {ours[p:p + 3] for p in range(0, len(ours), 4) if ours[p + 3]}
    assert colours == {bytes([0xd0, 0x20, 0x30])}, f"the rim changed colour: {colours}"

    art = t.path("art.gif")
    magick("-size", "6x4", "xc:yellow", "-fill", "black", "-draw", "point 1,1", "-draw", "point 4,2", art)
    t.transform(art, out, "--filter", "nearest", "--resize", "18x12")
    assert screens(out) == screens(art, "-filter", "point", "-resize", "18x12!")


def case_speed_and_duration(t):
    src = t.path("in.gif")
    args = []
    frame_delays = [3, 5, 7, 11, 13, 4, 9]
    for i, d in enumerate(frame_delays):
        args += ["-delay", str(d), "-size", "16x16", f"xc:rgb({i * 30},0,0)"]
    magick(*args, src)
    total = sum(frame_delays)
    table = [
        (["--speed", "300"], total / 3),
        (["--speed", "50"], total * 2),
        (["--duration", "1.234"], 123.4),
        (["--duration", "10"], 1000),
        (["--speed", "200", "--duration", "2"], 200),
        (["--delay", "6"], 6 * len(frame_delays)),
    ]
    for steps, expected in table:
        out = t.path("out.gif")
        t.transform(src, out, *steps)
        after = delays(t.dump(out))
        assert len(after) == len(frame_delays), steps
        assert abs(sum(after) - expected) <= 1, f"{steps}: {sum(after)} hundredths for {expected}"


def frame_hashes(path):
    return [hashlib.sha256(f).hexdigest() for f in screens(path)[2]]


def ticks(path, t):
    """The coalesced frames repeated by their delays: what a viewer sees each 1/100 s."""
    expanded = []
    for h, d in zip(frame_hashes(path), delays(t.dump(path))):
        expanded += [h] * d
    return expanded


def case_order_edits(t):
    src = t.path("in.gif")
    magick("-size", "8x8", "-delay", "10", "xc:red", "-delay", "20", "xc:lime", "-delay", "30", "xc:blue",
           "-delay", "40", "xc:yellow", "-loop", "0", src)
    h = frame_hashes(src)
    table = [
        (["--reverse"], [3, 2, 1, 0], [40, 30, 20, 10]),
        (["--yoyo"], [0, 1, 2, 3, 2, 1], [10, 20, 30, 40, 30, 20]),
        (["--drop-every", "2"], [0, 2], [30, 70]),
        (["--reverse", "--drop-every", "3"], [3, 2, 0], [40, 50, 10]),
    ]
    for steps, order, expected in table:
        out = t.path("out.gif")
        t.transform(src, out, *steps)
        assert frame_hashes(out) == [h[i] for i in order], steps
        assert delays(t.dump(out)) == expected, steps
        assert t.dump(out)["loop_count"] == 0, steps


def case_screencast_idle_stretches(t):
    """A recording at 10 frames a second: still at the start, a moving box, a pause,
    typing, still at the end. Merging duplicates keeps the timeline and saves 40 %."""
    frames = []
    still = ["-size", "160x120", "xc:#f0f0f0", "-fill", "#3050a0", "-draw", "rectangle 0,0 159,14"]
    stretches = [("still", 15), ("move", 20), ("still", 10), ("type", 10), ("still", 15)]
    x = 10
    letters = 0
    for kind, count in stretches:
        for _ in range(count):
            if kind == "move":
                x += 5
            if kind == "type":
                letters += 1
            frames.append((x, letters))
    args = ["-delay", "10"]
    for fx, fl in frames:
        args += ["("] + still + ["-fill", "red", "-draw", f"rectangle {fx},40 {fx + 12},52"]
        for k in range(fl):
            args += ["-fill", "black", "-draw", f"rectangle {20 + 8 * k},90 {25 + 8 * k},100"]
        args += [")"]
    src = t.path("cast.gif")
    magick(*args, "-loop", "0", src)
    assert len(t.dump(src)["frames"]) == 70

    merged = t.path("merged.gif")
    t.transform(src, merged, "--drop-duplicates")
    assert ticks(merged, t) == ticks(src, t), "the timeline changed"
    saved = 1 - os.path.getsize(merged) / os.path.getsize(src)
    assert saved >= 0.40, f"only {saved:.0%} smaller"

    trimmed = t.path("trimmed.gif")
    t.transform(src, trimmed, "--trim-still", "--drop-duplicates")
    # The trim keeps one still frame at each end with its own time: the first 14
    # frames go, and the 15 after the last letter typed.
    assert ticks(trimmed, t) == ticks(src, t)[140:-150], "the trimmed timeline differs"
    assert os.path.getsize(trimmed) <= 0.6 * os.path.getsize(src)
    # One still frame, the moves (the last one holding the pause), the letters.
    assert len(t.dump(trimmed)["frames"]) == 1 + 20 + 10


def case_refusals(t):
    src = t.path("in.gif")
    magick("-size", "8x8", "xc:red", "xc:blue", src)
    out = t.path("out.gif")
    for steps in (["--rotate"], ["--resize", "10"], ["--crop", "1,2,3"], ["--flip", "x"], ["--speed", "fast"],
                  ["--canvas", "9x9,middle"], ["--spin"], ["--filter", "cubic"]):
        result = run([t.cli, "transform", src, out, *steps], text=True)
        assert result.returncode == 1 and "usage:" in result.stderr, f"{steps}: {result.stderr}"
        assert not os.path.exists(out), f"{steps}: wrote a file"
    for steps, text in ((["--rotate", "45"], "Rotation must be"), (["--crop", "20,0,4,4"], "Crop rectangle"),
                        (["--speed", "0"], "Speed must be"), (["--duration", "0"], "Duration must be"),
                        (["--drop-every", "1"], "Every Nth frame"), (["--resize", "0x5"], "Size outside")):
        result = run([t.cli, "transform", src, out, *steps], text=True)
        assert result.returncode == 1 and result.stderr.startswith("error: ") and text in result.stderr, \
            f"{steps}: {result.stderr}"
        assert not os.path.exists(out), f"{steps}: wrote a file"
    damaged = t.path("damaged.gif")
    with open(src, "rb") as f, open(damaged, "wb") as g:
        g.write(f.read()[:10])
    with open(out, "wb") as f:
        f.write(b"old")
    result = run([t.cli, "transform", damaged, out, "--reverse"], text=True)
    assert result.returncode == 1, result.stderr
    with open(out, "rb") as f:
        assert f.read() == b"old", "a failed transform replaced the old file"


if __name__ == "__main__":
    case_runner.main(globals(), lambda args: os.path.exists(CONVERT),
                     call=lambda case, args, tmp: case(Tools(args.cli, args.ref, tmp)))
