#!/usr/bin/python3
"""GIFs made at test time by ImageMagick, gifsicle, FFmpeg and giflib's gifbuild, read by
reelcraft-cli and by giflib (gifref_dump), which must agree on everything but warnings.
Each file is then copied by reelcraft-cli with LZW and with run-length encoding; both
copies must read back the same (by us and by giflib), and the LZW copy must be no larger
than a plain re-encode by giflib, nor than one by gifsicle -O0 (where gifsicle keeps the
structure), plus 1 %.

    tool_made_gifs.py --cli CLI --ref GIFREF [--keep DIR] [CASE ...]
    tool_made_gifs.py --list

Exit 0 when every case passed, 1 on a failure, 77 when a case's tool is missing.
"""

import argparse
import os
import subprocess
import sys
import tempfile

from gifdumps import SKIP, differences, have, run_dump, without

CONVERT = "/usr/bin/convert"  # ImageMagick 6 itself, not a stand-in earlier on PATH
GIFSICLE = "gifsicle"
FFMPEG = "ffmpeg"
GIFBUILD = "gifbuild"

# Our LZW output may exceed a plain re-encode by this fraction at most.
SIZE_SLACK = 0.01


def run(*command, cwd):
    proc = subprocess.run(command, cwd=cwd, capture_output=True, timeout=120)
    if proc.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed: {proc.stderr.decode(errors='replace')[-500:]}")


# --- Makers: each writes out.gif into the case's folder -----------------------------

def convert(*args):
    def make(folder):
        run(CONVERT, *args, "out.gif", cwd=folder)
    make.tools = [CONVERT]
    return make


# A small animation for the gifsicle cases: a plasma backdrop and a box moving over it,
# so the optimization levels have something to crop and make transparent.
PLASMA_FRAMES = ["-seed", "11", "-size", "64x40", "plasma:fractal"]
for box in ("4,4 20,16", "14,8 30,20", "24,12 40,24", "34,16 50,28"):
    PLASMA_FRAMES += ["(", "-clone", "0", "-fill", "yellow", "-draw", f"rectangle {box}", ")"]


def gifsicle(*options):
    def make(folder):
        run(CONVERT, "-delay", "8", "-loop", "0", *PLASMA_FRAMES, "-dither", "FloydSteinberg",
            "-colors", "128", "in.gif", cwd=folder)
        run(GIFSICLE, *options, "in.gif", "-o", "out.gif", cwd=folder)
    make.tools = [CONVERT, GIFSICLE]
    return make


def ffmpeg(source, *options):
    def make(folder):
        run(FFMPEG, "-v", "error", "-nostdin", "-f", "lavfi", "-i", source, *options, "-y", "out.gif",
            cwd=folder)
    make.tools = [FFMPEG]
    return make


def gifbuild(text):
    def make(folder):
        with open(os.path.join(folder, "in.txt"), "w") as f:
            f.write(text() if callable(text) else text)
        with open(os.path.join(folder, "out.gif"), "wb") as out:
            proc = subprocess.run([GIFBUILD, "in.txt"], cwd=folder, stdout=out, stderr=subprocess.PIPE)
        if proc.returncode != 0:
            raise RuntimeError(f"gifbuild failed: {proc.stderr.decode(errors='replace')}")
    make.tools = [GIFBUILD]
    return make


# --- gifbuild descriptions ----------------------------------------------------------

# Extensions of every kind around an interlaced frame of 9 rows with a local map, a
# second frame on the global map and a comment after the last image.
EXTENSIONS = r"""
screen width 20
screen height 12
screen background 1
screen map
	rgb 000 000 000 is a
	rgb 255 255 255 is b
	rgb 255 000 000 is c
end
netscape loop 3
comment
Made by hand
second line
end
graphics control
	disposal mode 2
	user input flag on
	delay 7
	transparent index 2
end
image
image left 2
image top 3
image interlaced
image map
	rgb 010 020 030 is x
	rgb 040 050 060 is y
end
image bits 5 by 9
xyxyx
yyyyy
xxxxx
xyyyx
yxxxy
xxxxx
yyyyy
xyxyx
yxyxy
graphics control
	disposal mode 3
	delay 65535
	transparent index -1
end
image
image left 17
image top 10
image bits 3 by 2
abc
cba
comment
trailing
end
"""

# Plain text, a looping block under its other name and an unknown application block.
OTHER_BLOCKS = r"""
screen width 4
screen height 2
screen map
	rgb 000 000 000 is a
	rgb 255 255 255 is b
end
plaintext
\x00\x00\x00\x00\x04\x00\x02\x00\x04\x02\x01\x00
Hi
end
extension ff
ANIMEXTS1.0
\x01\x02\x00
end
extension ff
XMP DataXMP
<x/>
end
image
image bits 4 by 2
abab
baba
"""


def noise(seed):
    """A deterministic stream of bytes (a linear congruential generator)."""
    state = seed
    while True:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        yield state >> 16


def color_map(kind, colors):
    lines = [f"{kind} map"]
    lines += [f"\trgb {(i * 37) % 256:03d} {(i * 91) % 256:03d} {(255 - i) % 256:03d}" for i in range(colors)]
    return lines + ["end"]


def raster(colors, width, height, rnd, smooth=False, local=True):
    """An image block of random pixels, in a local map of `colors` entries or in the
    screen map."""
    lines = ["image"] + (color_map("image", colors) if local else [])
    lines.append(f"image bits {width} by {height} hex")
    value = 0
    for _ in range(height):
        row = []
        for _ in range(width):
            step = next(rnd)
            # Smooth images change colour rarely, so LZW finds long strings.
            value = (value + (step % 3 == 0)) % colors if smooth else step % colors
            row.append(f"{value:02x}")
        lines.append("".join(row))
    return lines


def depths():
    """One frame per colour-map size, 2 to 256 entries, with uneven sizes."""
    rnd = noise(7)
    # gifbuild needs a screen map, else it flags one of 256 entries without writing it.
    lines = ["screen width 40", "screen height 30"] + color_map("screen", 2)
    sizes = [(1, 1), (7, 3), (17, 13), (40, 30), (3, 29), (31, 2), (16, 16), (39, 27)]
    for bits, (w, h) in zip(range(1, 9), sizes):
        lines += raster(1 << bits, w, h, rnd)
    return "\n".join(lines) + "\n"


def large_random(colors, width, height, smooth):
    """One big frame: random pixels fill the LZW table over and over (clear codes), smooth
    ones make long strings and wide codes."""
    def text():
        lines = [f"screen width {width}", f"screen height {height}"] + color_map("screen", colors)
        lines += raster(colors, width, height, noise(colors + width), smooth, local=False)
        return "\n".join(lines) + "\n"
    return text


# --- The cases ----------------------------------------------------------------------

ANIMATION = ["-size", "32x24", "xc:white", "-fill", "navy",
             "(", "-clone", "0", "-draw", "rectangle 0,0 9,9", ")",
             "(", "-clone", "0", "-draw", "rectangle 8,6 17,15", ")",
             "(", "-clone", "0", "-draw", "rectangle 16,12 25,21", ")",
             "-delete", "0"]

CASES = {
    # ImageMagick
    "im-plasma-256": convert("-seed", "3", "-size", "96x64", "plasma:fractal",
                             "-dither", "FloydSteinberg", "-colors", "256"),
    # Large enough to fill the LZW table many times: when to clear it decides the size.
    "im-plasma-large": convert("-seed", "9", "-size", "400x300", "plasma:fractal", "-blur", "0x2",
                               "-dither", "FloydSteinberg", "-colors", "64"),
    "im-checker-2": convert("-size", "33x17", "pattern:checkerboard", "-colors", "2"),
    "im-plasma-4": convert("-seed", "5", "-size", "40x30", "plasma:", "+dither", "-colors", "4"),
    "im-gradient-16": convert("-size", "31x29", "gradient:yellow-navy", "+dither", "-colors", "16"),
    "im-gray-strip": convert("-size", "300x2", "gradient:", "-colorspace", "Gray"),
    "im-pixel": convert("-size", "1x1", "xc:black"),
    "im-interlaced": convert("-seed", "9", "-size", "45x37", "plasma:", "-colors", "64",
                             "-interlace", "GIF"),
    "im-interlaced-thin": convert("-size", "3x9", "gradient:", "-colors", "4", "-interlace", "GIF"),
    "im-transparent": convert("-size", "40x30", "xc:none", "-fill", "red", "-draw", "circle 20,15 20,4"),
    "im-animation": convert("-delay", "10", "-loop", "0", "-dispose", "Background", *ANIMATION),
    "im-animation-optimized": convert("-delay", "7", "-loop", "4", *ANIMATION, "-layers", "Optimize"),
    "im-local-maps": convert("-delay", "5", "-loop", "2",
                             "(", "-size", "24x16", "gradient:red-yellow", "+dither", "-colors", "8", ")",
                             "(", "-size", "24x16", "gradient:blue-green", "+dither", "-colors", "8", ")",
                             "(", "-size", "24x16", "gradient:black-white", "+dither", "-colors", "32",
                             "-interlace", "GIF", ")"),
    "im-comment": convert("-size", "10x10", "xc:gray", "-comment", "Reelcraft test comment"),
    # gifsicle
    "gifsicle-O1": gifsicle("-O1"),
    "gifsicle-O2": gifsicle("-O2"),
    "gifsicle-O3": gifsicle("-O3"),
    "gifsicle-interlace": gifsicle("--interlace"),
    "gifsicle-crop": gifsicle("--crop", "5,4+30x20"),
    "gifsicle-colors": gifsicle("--colors", "16"),
    "gifsicle-loop-comment": gifsicle("--loopcount=5", "--comment", "from gifsicle", "-O2"),
    # FFmpeg
    "ffmpeg-testsrc": ffmpeg("testsrc=size=64x48:rate=5:duration=1"),
    "ffmpeg-palette": ffmpeg("testsrc2=size=80x60:rate=5:duration=1",
                             "-filter_complex", "[0:v]split[a][b];[a]palettegen[p];[b][p]paletteuse"),
    "ffmpeg-palette-per-frame": ffmpeg("testsrc2=size=48x36:rate=4:duration=1", "-filter_complex",
                                       "[0:v]split[a][b];[a]palettegen=stats_mode=single[p];"
                                       "[b][p]paletteuse=new=1", "-loop", "-1"),
    # gifbuild
    "gifbuild-extensions": gifbuild(EXTENSIONS),
    "gifbuild-other-blocks": gifbuild(OTHER_BLOCKS),
    "gifbuild-depths": gifbuild(depths),
    "gifbuild-random-256": gifbuild(large_random(256, 160, 100, smooth=False)),
    "gifbuild-random-2": gifbuild(large_random(2, 200, 150, smooth=False)),
    "gifbuild-smooth-64": gifbuild(large_random(64, 200, 120, smooth=True)),
}


# --- The checks ---------------------------------------------------------------------

def after_copy(data):
    """What a dump should read like after our writer has written it: the same, every frame
    keeping its interlace flag."""
    return without(data, "warnings")


def check(folder, cli, ref):
    """Checks one made file; returns a list of failure lines."""
    gif = os.path.join(folder, "out.gif")
    ours = run_dump([cli, "dump"], gif)
    theirs = run_dump([ref], gif)
    if not theirs.ok:
        return [f"giflib cannot read the made file: {theirs.error}"]
    if not ours.ok:
        return [f"reelcraft-cli dump failed: {ours.error}"]
    failures = [f"dump differs from giflib: {d}"
                for d in differences(without(ours.data, "warnings"), without(theirs.data, "warnings"))]
    # The summary counts the images, not the blocks after the last one.
    info = run_dump([cli, "info"], gif)
    images = [f for f in ours.data["frames"] if f["width"] and f["height"]]
    if not info.ok:
        failures.append(f"reelcraft-cli info failed: {info.error}")
    elif info.data["frame_count"] != len(images) or len(info.data["frames"]) != len(images):
        failures.append(f"info counts {info.data['frame_count']} frames and lists {len(info.data['frames'])}, "
                        f"the file has {len(images)} images")

    sizes = {}
    for mode, flags in (("lzw", []), ("rle", ["--rle"])):
        copy = os.path.join(folder, f"copy-{mode}.gif")
        proc = subprocess.run([cli, "copy", gif, copy, *flags], capture_output=True, timeout=120)
        if proc.returncode != 0:
            failures.append(f"copy {mode} failed: {proc.stderr.decode(errors='replace').strip()}")
            continue
        sizes[mode] = os.path.getsize(copy)
        want = after_copy(ours.data)
        for reader, command in (("reelcraft-cli", [cli, "dump"]), ("giflib", [ref])):
            back = run_dump(command, copy)
            if not back.ok:
                failures.append(f"{reader} cannot read the {mode} copy: {back.error}")
                continue
            failures += [f"{mode} copy read by {reader}: {d}"
                         for d in differences(without(back.data, "warnings"), want)]

    if "lzw" in sizes:
        yardsticks = {}
        giflib_copy = os.path.join(folder, "giflib.gif")
        if subprocess.run([ref, "--reencode", gif, giflib_copy], capture_output=True).returncode == 0:
            yardsticks["giflib"] = os.path.getsize(giflib_copy)
        # gifsicle -O0 is a fair yardstick only when it kept the file's structure: it
        # drops empty control blocks and rebuilds colour tables (fewer bits per pixel).
        if have(GIFSICLE):
            gifsicle_copy = os.path.join(folder, "gifsicle.gif")
            if subprocess.run([GIFSICLE, "-O0", gif, "-o", gifsicle_copy], capture_output=True).returncode == 0:
                kept = run_dump([ref], gifsicle_copy)
                if kept.ok and without(kept.data, "warnings", "version") == without(theirs.data, "warnings", "version"):
                    yardsticks["gifsicle -O0"] = os.path.getsize(gifsicle_copy)
        # Every yardstick holds: our coder keeps a full string table while it pays, as
        # gifsicle's does, and so keeps up with it as well as with giflib's.
        if any(sizes["lzw"] > size * (1 + SIZE_SLACK) for size in yardsticks.values()):
            failures.append(f"LZW copy is {sizes['lzw']} bytes, more than 1 % above "
                            + ", ".join(f"{who} ({size})" for who, size in yardsticks.items()))
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli")
    parser.add_argument("--ref")
    parser.add_argument("--keep", help="make the files in this folder and leave them there")
    parser.add_argument("--list", action="store_true", help="print the case names")
    parser.add_argument("cases", nargs="*")
    args = parser.parse_args()
    if args.list:
        print("\n".join(CASES))
        return 0
    names = args.cases or list(CASES)
    unknown = [n for n in names if n not in CASES]
    if unknown:
        print(f"unknown cases: {' '.join(unknown)}")
        return 1
    if not os.access(args.cli or "", os.X_OK):
        print(f"no reelcraft-cli at {args.cli}")
        return SKIP

    failed = skipped = 0
    with tempfile.TemporaryDirectory(prefix="reelcraft-gifs-") as scratch:
        for name in names:
            make = CASES[name]
            missing = [t for t in make.tools if not have(t)]
            if missing:
                print(f"SKIP {name}: {' '.join(missing)} not installed")
                skipped += 1
                continue
            folder = os.path.join(args.keep or scratch, name)
            os.makedirs(folder, exist_ok=True)
            try:
                make(folder)
                failures = check(folder, args.cli, args.ref)
            except (RuntimeError, subprocess.TimeoutExpired) as error:
                failures = [str(error)]
            if failures:
                failed += 1
                print(f"FAIL {name}")
                for line in failures:
                    print(f"  {line}")
            else:
                print(f"ok   {name}")
    if failed:
        return 1
    return SKIP if skipped == len(names) else 0


if __name__ == "__main__":
    sys.exit(main())
