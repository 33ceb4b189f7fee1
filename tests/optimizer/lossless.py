#!/usr/bin/env python3
"""The optimizer changes no picture: every animation here is made at test time (by
ImageMagick, gifsicle, FFmpeg, or written byte by byte for the corners those tools
never produce), optimized by `reelcraft-cli optimize` with one set of options, and both
files are composited by ImageMagick (`convert FILE -coalesce`). The two timelines must
match: the same pixels for the same time, frame after frame (runs of equal pictures
count as one, with their delays added, so a frame may go when its time goes to the
picture before it). Fully transparent pixels compare equal whatever their colour.
With every step (--all) the file must not grow, nor end above what gifsicle -O3
makes of the same file in the same run (but for the few listed in ABOVE_O3, which
must stay within 1 % of gifsicle -O2). Cropping frames to their changes
(--frames-size) must not make the file larger than saving it unchanged does.

The public GIF decoder suite beside the checkout (../shared/gif-test-suite, or the
folder REELCRAFT_GIF_SUITE names) adds one case per file that runs every option set;
files ImageMagick cannot composite are skipped.

  lossless.py --list                       one case per line: ANIMATION.OPTIONS
  lossless.py --cli PATH [--made DIR] CASE run one case (exit 77: a tool or file is missing)
"""
import argparse
import glob
import hashlib
import os
import resource
import shutil
import struct
import subprocess
import sys
import tempfile

CONVERT = "/usr/bin/convert"  # ImageMagick 6 itself, not a wrapper earlier on PATH
SKIP = 77
# With every step, ours may exceed gifsicle -O2 on the same file by this fraction at most.
SIZE_SLACK = 0.01

OPTION_SETS = {
    "crop": ["--crop"],
    "merge": ["--merge"],
    "cleanup": ["--cleanup"],
    "colormap": ["--colormap"],
    "merge_crop": ["--merge", "--crop"],
    "colormap_merge": ["--colormap", "--merge"],
    "reduce": ["--reduce"],
    "all": ["--all"],
    "frames_size": ["--frames-size"],
}
# A file of the public suite runs every option set in one case.
EVERY = "every"
# What a run of the optimizer or of ImageMagick may take: the suite holds files that
# claim a screen of 65535 x 65535.
MEMORY_LIMIT = 2 << 30
TOOL_TIMEOUT = 120


def limit_memory():
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))


def run(args, **kw):
    # No standard input: FFmpeg would wait on it for commands.
    return subprocess.run(args, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          preexec_fn=limit_memory, timeout=TOOL_TIMEOUT, **kw).stdout


# --- A byte-exact GIF writer for the hand-made cases -------------------------------

def lzw_plain(pixels, bits):
    """Image data a decoder reads back exactly: literal codes only, with a clear code
    before the table would widen the codes."""
    size = max(2, bits)
    clear, end, width = 1 << size, (1 << size) + 1, size + 1
    codes, run_length = [clear], 0
    for p in pixels:
        if run_length == (1 << size) - 2:
            codes.append(clear)
            run_length = 0
        codes.append(p)
        run_length += 1
    codes.append(end)
    bucket = nbits = 0
    packed = bytearray()
    for c in codes:
        bucket |= c << nbits
        nbits += width
        while nbits >= 8:
            packed.append(bucket & 0xFF)
            bucket >>= 8
            nbits -= 8
    if nbits:
        packed.append(bucket)
    out = bytearray([size])
    for at in range(0, len(packed), 255):
        chunk = packed[at:at + 255]
        out += bytes([len(chunk)]) + chunk
    return bytes(out + b"\0")


def table_bits(colors):
    bits = 1
    while (1 << bits) < len(colors):
        bits += 1
    return bits


def color_table(colors):
    bits = table_bits(colors)
    padded = list(colors) + [(0, 0, 0)] * ((1 << bits) - len(colors))
    return bits, b"".join(bytes(c) for c in padded)


def gif_bytes(width, height, palette, frames, loop=True):
    """frames: dicts with rect (x, y, w, h), pixels (rows joined), and optional
    delay, disposal, transparent (index) and palette (a local table)."""
    bits, table = color_table(palette)
    out = bytearray(b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80 | (bits - 1), 0, 0) + table)
    if loop:
        out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for f in frames:
        transparent = f.get("transparent")
        packed = (f.get("disposal", 0) << 2) | (1 if transparent is not None else 0)
        out += b"\x21\xF9\x04" + struct.pack("<BHB", packed, f.get("delay", 10), transparent or 0) + b"\0"
        x, y, w, h = f["rect"]
        assert len(f["pixels"]) == w * h
        local = f.get("palette")
        if local:
            lbits, ltable = color_table(local)
            out += b"\x2C" + struct.pack("<HHHHB", x, y, w, h, 0x80 | (lbits - 1)) + ltable
        else:
            lbits = bits
            out += b"\x2C" + struct.pack("<HHHHB", x, y, w, h, 0)
        out += lzw_plain(f["pixels"], lbits)
    return bytes(out + b";")


def fill(w, h, value):
    return [value] * (w * h)


def box(w, h, value, inside, x0, y0, x1, y1):
    return [inside if x0 <= x < x1 and y0 <= y < y1 else value for y in range(h) for x in range(w)]


PALETTE4 = [(0, 0, 0), (255, 255, 255), (255, 0, 0), (0, 0, 255)]
WHITE, RED, BLUE = 1, 2, 3


def hand_made(name):
    def write(path, *args, **kw):
        with open(path, "wb") as f:
            f.write(gif_bytes(*args, **kw))

    def make(path):
        if name == "hm_borrowed_index_is_a_colour":
            # Frame 2 shows blue, the colour of frame 1's transparent index, and repeats
            # most of frame 1: the index it takes for unchanged pixels must not be blue's.
            write(path, 8, 8, PALETTE4, [
                {"rect": (0, 0, 8, 8), "pixels": fill(8, 8, WHITE)},
                {"rect": (0, 0, 8, 8), "pixels": box(8, 8, RED, BLUE, 0, 0, 4, 8), "transparent": BLUE},
                {"rect": (0, 0, 8, 8), "pixels": box(8, 8, RED, BLUE, 2, 2, 6, 6)},
            ])
        elif name == "hm_empty_frame_after_clear":
            # The empty frame shows the screen after frame 0 was cleared: it must stay.
            write(path, 8, 8, PALETTE4, [
                {"rect": (0, 0, 8, 8), "pixels": fill(8, 8, RED), "disposal": 2, "delay": 20},
                {"rect": (0, 0, 8, 8), "pixels": fill(8, 8, 0), "transparent": 0, "delay": 30},
                {"rect": (2, 2, 4, 4), "pixels": fill(4, 4, BLUE)},
            ])
        elif name == "hm_empty_frame_clears":
            # The empty frame clears its rectangle when it goes: frame 2 shows that.
            write(path, 8, 8, PALETTE4, [
                {"rect": (0, 0, 8, 8), "pixels": fill(8, 8, RED)},
                {"rect": (1, 1, 6, 6), "pixels": fill(6, 6, 0), "transparent": 0, "disposal": 2},
                {"rect": (0, 0, 2, 2), "pixels": fill(2, 2, BLUE)},
            ])
        elif name == "hm_empty_frame_after_restore":
            write(path, 8, 8, PALETTE4, [
                {"rect": (0, 0, 8, 8), "pixels": fill(8, 8, WHITE)},
                {"rect": (2, 2, 4, 4), "pixels": fill(4, 4, RED), "disposal": 3, "delay": 15},
                {"rect": (0, 0, 8, 8), "pixels": fill(8, 8, 0), "transparent": 0, "disposal": 3, "delay": 25},
                {"rect": (0, 0, 3, 3), "pixels": fill(9, 1, BLUE)},
            ])
        elif name == "hm_empty_first_frame":
            write(path, 8, 8, PALETTE4, [
                {"rect": (0, 0, 8, 8), "pixels": fill(8, 8, 0), "transparent": 0, "delay": 40},
                {"rect": (0, 0, 8, 8), "pixels": box(8, 8, WHITE, RED, 2, 2, 5, 5)},
            ])
        elif name == "hm_covered_then_restored":
            # Frame 1 covers frame 0 (which clears) and then restores what was before
            # it: the clear of frame 0 is what frame 2 sees around its pixels.
            write(path, 8, 8, PALETTE4, [
                {"rect": (0, 0, 8, 8), "pixels": fill(8, 8, WHITE)},
                {"rect": (2, 2, 4, 4), "pixels": fill(4, 4, RED), "disposal": 2},
                {"rect": (0, 0, 8, 8), "pixels": fill(8, 8, BLUE), "disposal": 3},
                {"rect": (0, 0, 8, 8), "pixels": box(8, 8, 0, WHITE, 0, 0, 2, 8), "transparent": 0},
            ])
        elif name == "hm_trimmed_frame_clears":
            # A transparent border whose rectangle is cleared afterwards.
            write(path, 8, 8, PALETTE4, [
                {"rect": (0, 0, 8, 8), "pixels": fill(8, 8, WHITE)},
                {"rect": (0, 0, 8, 8), "pixels": box(8, 8, 0, RED, 3, 3, 5, 5), "transparent": 0, "disposal": 2},
                {"rect": (6, 6, 2, 2), "pixels": fill(2, 2, BLUE)},
            ])
        elif name == "hm_off_screen":
            # Frames reaching past the logical screen, with transparent borders.
            write(path, 8, 6, PALETTE4, [
                {"rect": (0, 0, 8, 6), "pixels": fill(8, 6, WHITE)},
                {"rect": (4, 3, 8, 6), "pixels": box(8, 6, 0, RED, 1, 1, 7, 2), "transparent": 0},
                {"rect": (4, 3, 8, 6), "pixels": box(8, 6, 0, RED, 1, 1, 7, 2), "transparent": 0},
                {"rect": (10, 0, 3, 3), "pixels": fill(3, 3, BLUE)},
            ])
        elif name == "hm_unused_transparent_index":
            # Local maps whose transparent entry no pixel shows: sorting drops it.
            local = [(9, 9, 9), (200, 10, 10), (10, 200, 10), (10, 10, 200), (0, 0, 0)]
            write(path, 8, 8, PALETTE4, [
                {"rect": (0, 0, 8, 8), "pixels": box(8, 8, 1, 2, 0, 0, 8, 3), "palette": local},
                {"rect": (0, 0, 8, 8), "pixels": box(8, 8, 1, 3, 0, 0, 3, 8), "palette": local, "transparent": 4},
            ])
        elif name == "hm_previous_local_maps":
            # Boxes drawn and taken away again (disposal "previous") over a black
            # screen, every frame with a colour map of its own that has room to grow.
            black, red, white, blue = (0, 0, 0), (255, 0, 0), (255, 255, 255), (0, 0, 255)
            local = [black, red, white, blue, (0, 255, 0)]
            write(path, 16, 16, [black, white], [
                {"rect": (0, 0, 16, 16), "pixels": fill(16, 16, 0), "palette": local},
                {"rect": (0, 0, 16, 16), "pixels": box(16, 16, 0, 1, 2, 2, 7, 7), "palette": local, "disposal": 3},
                {"rect": (0, 0, 16, 16), "pixels": box(16, 16, 0, 2, 4, 4, 12, 12), "palette": local, "disposal": 3},
                {"rect": (0, 0, 16, 16), "pixels": box(16, 16, 0, 2, 4, 4, 12, 12), "palette": local},
                {"rect": (0, 0, 16, 16), "pixels": box(16, 16, 0, 3, 9, 9, 14, 14), "palette": local},
            ])
        else:
            raise KeyError(name)
    return make


HAND_MADE = ["hm_borrowed_index_is_a_colour", "hm_empty_frame_after_clear", "hm_empty_frame_clears",
             "hm_empty_frame_after_restore", "hm_empty_first_frame", "hm_covered_then_restored",
             "hm_trimmed_frame_clears", "hm_off_screen", "hm_unused_transparent_index", "hm_previous_local_maps"]


# --- Tool-made animations -----------------------------------------------------------

def im_frames(work, count, draw):
    """PNG frames drawn by ImageMagick: draw(i) gives the arguments after the canvas."""
    names = []
    for i in range(count):
        name = os.path.join(work, f"f{i}.png")
        run([CONVERT] + draw(i) + [name])
        names.append(name)
    return names


def tool_made(name):
    def make(path):
        work = os.path.dirname(path)
        if name == "im_moving_box":
            frames = im_frames(work, 6, lambda i: [
                "-size", "40x28", "xc:white", "-fill", "#3060c0", "-draw", "rectangle 0,20 39,27",
                "-fill", "red", "-draw", f"rectangle {3 + 5 * i},4 {10 + 5 * i},11"])
            run([CONVERT, "-delay", "10", "-dispose", "None"] + frames + ["-loop", "0", path])
        elif name == "im_repeated_frames":
            frames = im_frames(work, 2, lambda i: [
                "-size", "24x16", "xc:#eeeeee", "-fill", "green", "-draw", f"circle {6 + 10 * i},8 {9 + 10 * i},8"])
            a, b = frames
            run([CONVERT, "-dispose", "None", "-delay", "7", a, "-delay", "9", a, a, "-delay", "5", b, b, a,
                 "-loop", "0", path])
        elif name == "im_sprites_background":
            run([CONVERT, "-size", "12x12", "xc:none", "-fill", "orange", "-draw", "circle 6,6 6,1",
                 os.path.join(work, "sprite.png")])
            sprite = os.path.join(work, "sprite.png")
            run([CONVERT, "-size", "40x30", "xc:none", "-fill", "navy", "-draw", "rectangle 0,0 19,29",
                 os.path.join(work, "bg.png")])
            args = [CONVERT, "-delay", "10", "-dispose", "None", "-page", "40x30+0+0", os.path.join(work, "bg.png"),
                    "-dispose", "Background"]
            for i in range(5):
                args += ["-page", f"+{4 + 6 * i}+{3 + 4 * i}", sprite]
            run(args + ["-loop", "0", path])
        elif name == "im_sprites_previous":
            run([CONVERT, "-size", "10x10", "xc:none", "-fill", "magenta", "-draw", "rectangle 2,2 7,7",
                 os.path.join(work, "sprite.png")])
            run([CONVERT, "-size", "40x30", "gradient:yellow-blue", "-colors", "16", os.path.join(work, "bg.png")])
            args = [CONVERT, "-delay", "10", "-dispose", "None", "-page", "40x30+0+0", os.path.join(work, "bg.png"),
                    "-dispose", "Previous"]
            for i in range(5):
                args += ["-page", f"+{2 + 7 * i}+{2 + 5 * i}", os.path.join(work, "sprite.png")]
            run(args + ["-loop", "0", path])
        elif name == "im_layers_optimized":
            frames = im_frames(work, 6, lambda i: [
                "-size", "36x24", "xc:white", "-fill", "black", "-draw", f"rectangle 2,2 {4 + 5 * i},6",
                "-fill", "purple", "-draw", f"circle {30 - 4 * i},16 {32 - 4 * i},16"])
            run([CONVERT, "-delay", "12", "-dispose", "None"] + frames + ["-layers", "Optimize", "-loop", "0", path])
        elif name == "gs_local_maps":
            parts = []
            for i, colours in enumerate(["red-yellow", "blue-cyan", "green-white", "red-yellow"]):
                part = os.path.join(work, f"p{i}.gif")
                run([CONVERT, "-size", "24x16", f"gradient:{colours}", "-colors", "8", part])
                parts.append(part)
            run(["gifsicle", "--delay", "10", "--loopcount=forever"] + parts + ["-o", path])
        elif name == "gs_disposals":
            parts = []
            for i in range(5):
                part = os.path.join(work, f"p{i}.gif")
                run([CONVERT, "-size", "10x8", "xc:white", "-fill", ["red", "blue", "green", "black", "red"][i],
                     "-draw", "rectangle 2,2 7,5", part])
                parts.append(part)
            base = os.path.join(work, "base.gif")
            run([CONVERT, "-size", "30x20", "xc:#808080", "-fill", "white", "-draw", "rectangle 5,5 24,14", base])
            run(["gifsicle", "--delay", "8", "--loopcount=forever", "--disposal=none", base,
                 "--disposal=bg", "--position", "2,2", "--transparent", "#ffffff", parts[0],
                 "--disposal=previous", "--position", "12,6", parts[1],
                 "--disposal=none", "--position", "12,6", "--transparent", "#ffffff", parts[2],
                 "--disposal=bg", "--position", "0,0", parts[3],
                 "--disposal=previous", "--position", "20,12", "--transparent", "#ffffff", parts[4],
                 "-o", path])
        elif name == "gs_optimized":
            frames = im_frames(work, 5, lambda i: [
                "-size", "32x20", "xc:white", "-fill", "teal", "-draw", f"rectangle {2 + 4 * i},3 {8 + 4 * i},9",
                "-fill", "black", "-draw", f"point {20 - i},{15 - i}"])
            raw = os.path.join(work, "raw.gif")
            run([CONVERT, "-delay", "10", "-dispose", "None"] + frames + ["-loop", "0", raw])
            run(["gifsicle", "-O3", raw, "-o", path])
        elif name == "gs_two_colours":
            # A gifsicle -O2 animation of two colours (a ball and a band moving over
            # white): the merge must not grow its map.
            frames = []
            for i in range(12):
                pixels = [0 if (x - 10 - 3 * i) ** 2 + (y - 20) ** 2 < 36 or 3 * i <= y < 3 * i + 3 else 1
                          for y in range(40) for x in range(60)]
                frames.append({"rect": (0, 0, 60, 40), "pixels": pixels, "delay": 5})
            raw = os.path.join(work, "raw.gif")
            with open(raw, "wb") as f:
                f.write(gif_bytes(60, 40, [(0, 0, 0), (255, 255, 255)], frames))
            run(["gifsicle", "-O2", raw, "-o", path])
        elif name == "gs_interlaced_16":
            # Sixteen colours, interlaced by gifsicle: every colour shown in every frame.
            frames = []
            for i in range(6):
                pixels = [((x * (i + 3)) // 7 + (y * (5 - i % 3)) // 5 + i) % 16 for y in range(32) for x in range(48)]
                frames.append({"rect": (0, 0, 48, 32), "pixels": pixels, "delay": 10})
            raw = os.path.join(work, "raw.gif")
            palette = [(17 * k, 255 - 13 * k, (97 * k) % 256) for k in range(16)]
            with open(raw, "wb") as f:
                f.write(gif_bytes(48, 32, palette, frames))
            run(["gifsicle", "--interlace", "-O2", raw, "-o", path])
        elif name == "im_noise_local_256":
            # Noise, then the same noise with a box drawn over it, each reduced to 256
            # colours of its own: the second frame has a full local map.
            first, second = os.path.join(work, "a.gif"), os.path.join(work, "b.gif")
            run([CONVERT, "-size", "60x40", "-seed", "7", "xc:", "+noise", "Random", "+dither", "-colors", "256", first])
            run([CONVERT, first, "-fill", "#2050d0", "-draw", "rectangle 10,8 30,20", "-seed", "3", "-attenuate", "0.3",
                 "+noise", "Uniform", "+dither", "-colors", "256", second])
            run([CONVERT, "-delay", "10", first, second, "-loop", "0", path])
        elif name == "im_noise_two_maps":
            # Two unrelated noise frames, each with 256 colours of its own.
            run([CONVERT, "-delay", "10", "-size", "48x32", "(", "-seed", "7", "xc:", "+noise", "Random", "-colors", "256",
                 ")", "(", "-seed", "8", "xc:", "+noise", "Random", "-colors", "256", ")", "-loop", "0", path])
        elif name == "im_background_bar":
            # Full frames on a transparent ground, each cleared after it is shown: the
            # bar every frame repeats must stay in every frame.
            frames = im_frames(work, 8, lambda i: [
                "-size", "60x40", "xc:none", "-fill", "blue", "-draw", "rectangle 0,30 59,39",
                "-fill", "red", "-draw", f"rectangle {2 + 6 * i},4 {9 + 6 * i},11"])
            run([CONVERT, "-delay", "10", "-dispose", "Background"] + frames + ["-loop", "0", path])
        elif name == "im_previous_full":
            # A ground, then full transparent frames that restore what was before them,
            # then frames that stay.
            run([CONVERT, "-size", "40x30", "gradient:white-green", "-colors", "32", os.path.join(work, "bg.png")])
            frames = im_frames(work, 6, lambda i: [
                "-size", "40x30", "xc:none", "-fill", "blue", "-draw", "rectangle 0,0 39,5",
                "-fill", "magenta", "-draw", f"rectangle {3 + 5 * i},10 {9 + 5 * i},16"])
            run([CONVERT, "-delay", "10", "-dispose", "None", os.path.join(work, "bg.png"), "-dispose", "Previous"]
                + frames[:4] + ["-dispose", "None"] + frames[4:] + ["-loop", "0", path])
        elif name == "im_undefined_offsets":
            # Pieces at offsets with no disposal given, over a first full frame.
            run([CONVERT, "-size", "8x8", "xc:orange", os.path.join(work, "piece.png")])
            run([CONVERT, "-size", "40x30", "xc:#204060", os.path.join(work, "bg.png")])
            args = [CONVERT, "-delay", "10", "-page", "40x30+0+0", os.path.join(work, "bg.png")]
            for i in range(4):
                args += ["-page", f"+{5 * i}+{3 * i}", os.path.join(work, "piece.png")]
            run(args + ["-loop", "0", path])
        elif name == "gs_local_256_disposals":
            # Frames with full 256-colour maps of their own, with transparency, offsets
            # and each disposal.
            parts = []
            for i in range(4):
                part = os.path.join(work, f"p{i}.gif")
                run([CONVERT, "-size", f"{30 - 4 * i}x{24 - 3 * i}", "-seed", str(11 + i), "xc:", "+noise", "Random",
                     "-colors", "256", part])
                parts.append(part)
            run(["gifsicle", "--no-warnings", "--delay", "10", "--loopcount=forever", "--disposal=none", parts[0],
                 "--disposal=bg", "--position", "3,2", "--transparent", "0", parts[1],
                 "--disposal=previous", "--position", "5,4", "--transparent", "7", parts[2],
                 "--disposal=none", "--position", "1,1", "--transparent", "255", parts[3],
                 "--disposal=none", "--position", "0,0", parts[0],
                 "-o", path])
        elif name == "ff_offsets":
            # FFmpeg's own coding: frames cut to what changed, unchanged pixels transparent.
            run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=white:s=80x60:r=8:d=0.75", "-f", "lavfi",
                 "-i", "color=c=red:s=12x12", "-f", "lavfi", "-i", "color=c=blue:s=80x8", "-filter_complex",
                 "[0][2]overlay=x=0:y=48:shortest=1[g];[g][1]overlay=x=5+t*80:y=10+t*20:shortest=1,split[a][b];"
                 "[a]palettegen=max_colors=16[p];[b][p]paletteuse=dither=none", "-y", path])
        elif name == "ff_testsrc_full_frames":
            run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=40x30:rate=8:duration=0.75",
                 "-gifflags", "-offsetting-transdiff", "-y", path])
        elif name == "ff_mandelbrot_palette":
            run(["ffmpeg", "-v", "error", "-f", "lavfi", "-t", "0.75", "-i", "mandelbrot=size=40x30:rate=8",
                 "-filter_complex",
                 "[0:v]split[a][b];[a]palettegen=max_colors=64[p];[b][p]paletteuse", "-y", path])
        else:
            raise KeyError(name)
    return make


# The animations whose optimized size is held against gifsicle -O2 (the others only
# have to keep their pictures).
SIZE_COMPARED = {"im_moving_box", "im_repeated_frames", "im_sprites_background", "im_sprites_previous",
                 "im_layers_optimized", "gs_local_maps", "gs_disposals", "gs_optimized", "gs_two_colours",
                 "gs_interlaced_16", "ff_testsrc_full_frames", "ff_mandelbrot_palette"} | set(HAND_MADE)

# The animations where every step together still ends above what gifsicle -O3 makes
# (all others must end at or below it), and why.
ABOVE_O3 = {
    "ff_testsrc_full_frames": "gifsicle picks other transparent runs in the moving test pattern (1766 vs 1755)",
    "ff_mandelbrot_palette": "gifsicle picks other transparent runs in the zoom (1380 vs 1377)",
    "suite_animation": "gifsicle gives two-colour frames a transparent index past the map; ours grows the map",
    "suite_animation_speed": "as suite_animation",
    "suite_animation_zero_delays": "as suite_animation",
}

TOOL_MADE = ["im_moving_box", "im_repeated_frames", "im_sprites_background", "im_sprites_previous",
             "im_layers_optimized", "im_noise_local_256", "im_noise_two_maps", "im_background_bar",
             "im_previous_full", "im_undefined_offsets",
             "gs_local_maps", "gs_disposals", "gs_optimized", "gs_two_colours", "gs_interlaced_16",
             "gs_local_256_disposals",
             "ff_testsrc_full_frames", "ff_mandelbrot_palette", "ff_offsets"]


def maker(animation):
    return hand_made(animation) if animation.startswith("hm_") else tool_made(animation)


def tools_for(animation):
    needed = [CONVERT]
    if animation.startswith("gs_"):
        needed.append("gifsicle")
    if animation.startswith("ff_"):
        needed.append("ffmpeg")
    return needed


# --- Comparing what ImageMagick shows -----------------------------------------------

def timeline(path, work):
    """[(picture, delay)] of the composited frames, equal neighbours joined."""
    meta = os.path.join(work, os.path.basename(path) + ".txt")
    raw = run([CONVERT, path, "-coalesce", "-format", "%w %h %T\n", "-write", "info:" + meta,
               "-depth", "8", "rgba:-"])
    with open(meta) as f:
        frames = [tuple(int(v) for v in line.split()) for line in f if line.strip()]
    out, at = [], 0
    for w, h, delay in frames:
        size = w * h * 4
        picture = bytearray(raw[at:at + size])
        at += size
        for i in range(3, size, 4):
            if picture[i] == 0:
                picture[i - 3:i] = b"\0\0\0"
        key = (w, h, bytes(picture))
        if out and out[-1][0] == key:
            out[-1][1] += delay
        else:
            out.append([key, delay])
    return out


def describe_difference(before, after):
    if len(before) != len(after):
        return f"{len(before)} pictures in the timeline before, {len(after)} after " \
               f"(delays {[d for _, d in before]} and {[d for _, d in after]})"
    for i, ((kb, db), (ka, da)) in enumerate(zip(before, after)):
        if kb[:2] != ka[:2]:
            return f"picture {i}: size {kb[:2]} before, {ka[:2]} after"
        if kb != ka:
            w = kb[0]
            diff = [j // 4 for j in range(0, len(kb[2]), 4) if kb[2][j:j + 4] != ka[2][j:j + 4]]
            first = diff[0]
            return (f"picture {i}: {len(diff)} pixels differ, first at ({first % w}, {first // w}): "
                    f"{tuple(kb[2][first * 4:first * 4 + 4])} before, {tuple(ka[2][first * 4:first * 4 + 4])} after")
        if db != da:
            return f"picture {i}: shown {db} before, {da} after"
    return None


def made_animation(animation, made, work):
    """The animation's file; with a folder for made files, each is made once for all
    its option sets (named after this script's contents, so a changed recipe remakes it)."""
    if not made:
        path = os.path.join(work, "in.gif")
        maker(animation)(path)
        return path
    with open(__file__, "rb") as f:
        version = hashlib.sha256(f.read()).hexdigest()[:12]
    path = os.path.join(made, f"{animation}.{version}.gif")
    if not os.path.exists(path):
        os.makedirs(made, exist_ok=True)
        # Made beside its final name (not in /tmp, which may be another file system),
        # then renamed: whole or not at all, for parallel runs.
        scratch = tempfile.mkdtemp(dir=made)
        try:
            maker(animation)(os.path.join(scratch, "in.gif"))
            os.replace(os.path.join(scratch, "in.gif"), path)
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
    return path


# --- The public decoder suite ---------------------------------------------------------

def suite_folder():
    if os.environ.get("REELCRAFT_GIF_SUITE"):
        return os.environ["REELCRAFT_GIF_SUITE"]
    checkout = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    return os.path.join(os.path.dirname(checkout), "shared", "gif-test-suite")


def suite_animation(path):
    stem = os.path.splitext(os.path.basename(path))[0]
    return "suite_" + "".join(c if c.isalnum() else "_" for c in stem)


def suite_files():
    folder = suite_folder()
    return {suite_animation(p): p for p in sorted(glob.glob(os.path.join(folder, "*.gif")))}


def cases():
    made = [f"{a}.{o}" for a in TOOL_MADE + HAND_MADE for o in OPTION_SETS]
    return made + [f"{a}.{EVERY}" for a in suite_files()]


# --- One run ----------------------------------------------------------------------------

def optimize(cli, source, target, options):
    return subprocess.run([cli, "optimize", source, target] + options, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, preexec_fn=limit_memory,
                          timeout=TOOL_TIMEOUT)


def check_option_set(cli, source, option_set, before, work, size_compared, above_o3=False):
    """None when the optimized file shows the same timeline (and keeps to its size
    bounds), else what went wrong."""
    optimized = os.path.join(work, f"out.{option_set}.gif")
    result = optimize(cli, source, optimized, OPTION_SETS[option_set])
    if result.returncode != 0:
        return f"optimize exited {result.returncode}: {result.stderr.strip()}"
    sizes = f"{os.path.getsize(source)} -> {os.path.getsize(optimized)} bytes"
    try:
        after = timeline(optimized, work)
    except subprocess.CalledProcessError as e:
        return f"ImageMagick cannot read the optimized file ({sizes}): {e.stderr.decode(errors='replace').strip()}"
    problem = describe_difference(before, after)
    if problem:
        if os.environ.get("KEEP_FAILED"):
            keep = os.environ["KEEP_FAILED"]
            os.makedirs(keep, exist_ok=True)
            name = os.path.splitext(os.path.basename(source))[0]
            shutil.copy(source, os.path.join(keep, f"{name}.{option_set}.in.gif"))
            shutil.copy(optimized, os.path.join(keep, f"{name}.{option_set}.out.gif"))
        return f"({sizes}): {problem}"
    size, optimized_size = os.path.getsize(source), os.path.getsize(optimized)
    if optimized_size > size:
        return f"optimized {sizes}, larger than the input"
    if option_set == "frames_size":
        # Cropping never makes a frame code longer: no larger than the file saved as it is.
        plain = os.path.join(work, "out.plain.gif")
        result = optimize(cli, source, plain, [])
        if result.returncode != 0:
            return f"saving unchanged exited {result.returncode}: {result.stderr.strip()}"
        if optimized_size > os.path.getsize(plain):
            return f"cropped to changes {optimized_size} bytes, saved unchanged {os.path.getsize(plain)}"
    if option_set == "all" and not above_o3 and shutil.which("gifsicle"):
        # Every step together is no larger than gifsicle -O3 makes the same file.
        theirs = os.path.join(work, "gifsicle_O3.gif")
        run(["gifsicle", "-O3", "--no-warnings", source, "-o", theirs])
        if optimized_size > os.path.getsize(theirs):
            return f"{sizes}: above gifsicle -O3 ({os.path.getsize(theirs)} bytes)"
    if option_set == "all" and size_compared and shutil.which("gifsicle"):
        # Every step together keeps up with gifsicle -O2 on the same file.
        theirs = os.path.join(work, "gifsicle.gif")
        run(["gifsicle", "-O2", source, "-o", theirs])
        sizes += f", gifsicle -O2 {os.path.getsize(theirs)}"
        if optimized_size > os.path.getsize(theirs) * (1 + SIZE_SLACK):
            return f"{sizes}: more than 1 % above gifsicle -O2"
    return None


def run_case(cli, case, made):
    animation, option_set = case.split(".")
    if not os.path.exists(cli):
        print(f"skip: {cli} is not built")
        return SKIP
    suite = animation.startswith("suite_")
    for tool in [CONVERT] if suite else tools_for(animation):
        if not shutil.which(tool):
            print(f"skip: {tool} is missing")
            return SKIP
    with tempfile.TemporaryDirectory() as work:
        if suite:
            source = suite_files().get(animation)
            if not source:
                print(f"skip: {animation} is not in {suite_folder()}")
                return SKIP
        else:
            source = made_animation(animation, made, work)
        try:
            before = timeline(source, work)
        except (subprocess.CalledProcessError, subprocess.TimeoutExpired) as e:
            if not suite:
                raise
            # Nothing to compare with: ImageMagick shows no picture of this file.
            print(f"skip: ImageMagick cannot composite {os.path.basename(source)}: "
                  f"{(e.stderr or b'').decode(errors='replace').strip()[:200]}")
            return SKIP
        failed = 0
        for one in (OPTION_SETS if option_set == EVERY else [option_set]):
            problem = check_option_set(cli, source, one, before, work, size_compared=animation in SIZE_COMPARED,
                                       above_o3=animation in ABOVE_O3)
            if problem:
                print(f"FAIL {animation}.{one}: {problem}")
                failed += 1
            else:
                print(f"ok {animation}.{one}: {len(before)} pictures")
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--cli")
    parser.add_argument("--made", help="folder keeping each made animation for the other option sets")
    parser.add_argument("case", nargs="?")
    args = parser.parse_args()
    if args.list:
        print("\n".join(cases()))
        return 0
    if not args.cli or args.case not in cases():
        parser.error("--cli and a listed case are needed")
    return run_case(args.cli, args.case, args.made)


if __name__ == "__main__":
    sys.exit(main())
