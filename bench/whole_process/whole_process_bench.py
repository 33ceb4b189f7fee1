#!/usr/bin/python3
"""Whole-process time and peak memory of `reelcraft-cli info` against gif_slurp (giflib's
DGifSlurp) on the same files, in one run; then the peak of every command on tiny files
that claim huge frames, against the document's pixel budget.

    whole_process_bench.py --cli CLI --slurp GIF_SLURP [--runs N] [--keep DIR]

Test files are made with FFmpeg (kept in DIR with --keep, and reused from there).
"""

import argparse
import os
import struct
import subprocess
import statistics
import sys
import tempfile
import time

TIME = "/usr/bin/time"
PIXEL_BUDGET = 1 << 31  # the engine's default budget, one byte per pixel

# name: FFmpeg source, frame count, FFmpeg's GIF flags. FFmpeg keeps only the part of
# each frame that changed unless told otherwise: small_1000 is a small file of a
# thousand tiny frames (start-up bound), full_1000 a large one of a thousand whole ones.
FILES = {
    "one_pixel": None,
    "photo_4000x3000_1": ("gradients=size=4000x3000:n=8", 1, None),
    "anim_640x480_80": ("testsrc2=size=640x480:rate=25:duration=3.2", 80, None),
    "small_1000": ("testsrc2=size=64x48:rate=25:duration=40", 1000, None),
    "full_1000": ("testsrc2=size=160x120:rate=25:duration=40", 1000, "0"),
}


def one_pixel_gif():
    return (b"GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
            b",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;")


def make(name, path):
    if os.path.exists(path) and os.path.getsize(path) > 0:
        return
    if FILES[name] is None:
        with open(path, "wb") as f:
            f.write(one_pixel_gif())
        return
    source, frames, flags = FILES[name]
    if frames == 1:
        # One photo-like frame: a PNG from FFmpeg, reduced to 256 colours with dithering.
        png = path + ".png"
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source,
                        "-frames:v", "1", png], check=True)
        subprocess.run(["convert", png, "-dither", "FloydSteinberg", "-colors", "256", path],
                       check=True)
        os.remove(png)
        return
    # The sources end by themselves: the palette is made from the whole stream.
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-filter_complex",
                    "split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=bayer"]
                   + (["-gifflags", flags] if flags else []) + [path], check=True)


def peak_kb(args):
    """Peak memory (KB) of one run, from /usr/bin/time: a small parent, so the figure is
    the program's own and not a copy of ours."""
    with tempfile.NamedTemporaryFile() as report:
        subprocess.run([TIME, "-o", report.name, "-f", "%e %M"] + args,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return int(open(report.name).read().split()[-1])


def measure(commands, runs):
    """For each command, the median wall time (s) and median peak memory (KB) over runs
    runs. The commands take turns, so a change in the machine's load meets both; the
    wall time is taken here with a fine clock (time's own is in hundredths of a second)."""
    times = [[] for _ in commands]
    peaks = [[] for _ in commands]
    for _ in range(runs):
        for i, args in enumerate(commands):
            start = time.perf_counter()
            subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            times[i].append(time.perf_counter() - start)
            peaks[i].append(peak_kb(args))
    return [(statistics.median(t), statistics.median(p)) for t, p in zip(times, peaks)]


def hostile(width, height, interlaced):
    b = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff"
    b += b"," + struct.pack("<HHHHB", 0, 0, width, height, 0x40 if interlaced else 0)
    return b + b"\x02\x00;"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--slurp", required=True)
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--keep")
    parser.add_argument("--files", nargs="*", default=list(FILES), choices=list(FILES),
                        help="the files to time (default: all)")
    parser.add_argument("--no-hostile", action="store_true", help="skip the tiny hostile files")
    args = parser.parse_args()
    workdir = args.keep or tempfile.mkdtemp()
    os.makedirs(workdir, exist_ok=True)

    print(f"medians of {args.runs} runs; load average {os.getloadavg()[0]:.2f}")
    print(f"{'file':22} {'size':>9} {'ours s':>8} {'giflib s':>9} {'time x':>7} "
          f"{'ours MB':>8} {'giflib MB':>10} {'peak x':>7}")
    for name in args.files:
        path = os.path.join(workdir, name + ".gif")
        make(name, path)
        ours, peer = measure([[args.cli, "info", path], [args.slurp, path]], args.runs)
        print(f"{name:22} {os.path.getsize(path):9} {ours[0]:8.4f} {peer[0]:9.4f} "
              f"{ours[0] / peer[0]:7.2f} {ours[1] / 1024:8.1f} {peer[1] / 1024:10.1f} "
              f"{ours[1] / peer[1]:7.2f}")

    if args.no_hostile:
        return 0
    print(f"\ntiny files claiming huge frames (budget {PIXEL_BUDGET >> 20} MB of pixels)")
    for name, (width, height, interlaced) in {
        "interlaced_20000x20000": (20000, 20000, True),
        "flat_20000x20000": (20000, 20000, False),
        "interlaced_32000x32000": (32000, 32000, True),
    }.items():
        path = os.path.join(workdir, name + ".gif")
        with open(path, "wb") as f:
            f.write(hostile(width, height, interlaced))
        for command in ("info", "dump", "copy", "optimize"):
            extra = [os.path.join(workdir, "out.gif")] if command in ("copy", "optimize") else []
            [(seconds, peak)] = measure([[args.cli, command, path] + extra], 1)
            print(f"{name:24} {command:9} {seconds:7.2f} s  peak {peak / 1024:8.1f} MB "
                  f"({peak * 1024 / PIXEL_BUDGET:5.2f} x budget)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
