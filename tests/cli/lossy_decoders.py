#!/usr/bin/python3
"""`reelcraft-cli optimize --lossy N` on animations made at test time: level 0 writes the
same bytes as no level at all; every level reads the same in giflib (gifref_dump) as in
our reader, and ImageMagick and FFmpeg show every pixel of every frame within the level's
bound (N / 4 rounded up, per channel) of what they show for the input. --target-size
writes a file not over the target, or says clearly that nothing fits.

    lossy_decoders.py --cli CLI --ref GIFREF [CASE ...]
    lossy_decoders.py --list

Exit 0 when every case passed, 1 on a failure, 77 when a tool is missing.
"""

import argparse
import os
import subprocess
import sys
import tempfile

from gifdumps import SKIP, differences, have, run_dump, without

CONVERT = "/usr/bin/convert"
FFMPEG = "ffmpeg"
W, H = 96, 54


def run(*command, cwd):
    proc = subprocess.run(command, cwd=cwd, capture_output=True, timeout=120)
    if proc.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed: {proc.stderr.decode(errors='replace')[-500:]}")
    return proc.stdout


# Makers write in.gif: a slowly moving smooth gradient (many close colours), and a
# dithered plasma with a box moving over it (transparency after optimizing).
def gradient(folder):
    run(FFMPEG, "-v", "error", "-f", "lavfi", "-i",
        f"gradients=s={W}x{H}:c0=0x2040a0:c1=0xe0a040:speed=0.02:r=10:d=0.6",
        "-vf", "split[a][b];[a]palettegen[p];[b][p]paletteuse=dither=none", "in.gif", cwd=folder)


def plasma(folder):
    frames = ["-seed", "5", "-size", f"{W}x{H}", "plasma:fractal"]
    for n in range(5):
        frames += ["(", "-clone", "0", "-fill", "yellow", "-draw",
                   f"rectangle {8 + n * 14},10 {24 + n * 14},30", ")"]
    run(CONVERT, "-delay", "8", "-loop", "0", *frames, "-delete", "0",
        "-dither", "FloydSteinberg", "-colors", "128", "in.gif", cwd=folder)


MAKERS = {"gradient": gradient, "plasma": plasma}
LEVELS = [0, 10, 80, 200]
CASES = [f"{m}-{level}" for m in MAKERS for level in LEVELS] + [f"fit-{m}" for m in MAKERS] + ["fit-impossible"]


def frames_by_imagemagick(path, folder):
    return run(CONVERT, path, "-coalesce", "-depth", "8", "rgba:-", cwd=folder)


def frames_by_ffmpeg(path, folder):
    return run(FFMPEG, "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgba", "-", cwd=folder)


def worst_error(a, b):
    """The largest channel difference over opaque pixels, or None when alpha differs."""
    worst = 0
    for i in range(0, len(a), 4):
        if (a[i + 3] == 0) != (b[i + 3] == 0):
            return None
        if a[i + 3]:
            worst = max(worst, abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2]))
    return worst


def check(folder, cli, ref, level):
    failures = []
    run(cli, "optimize", "in.gif", "plain.gif", "--all", cwd=folder)
    run(cli, "optimize", "in.gif", "out.gif", "--all", "--lossy", str(level), cwd=folder)
    out = open(os.path.join(folder, "out.gif"), "rb").read()
    if level == 0:
        if out != open(os.path.join(folder, "plain.gif"), "rb").read():
            failures.append("level 0 wrote other bytes than no level")
        return failures
    path = os.path.join(folder, "out.gif")
    ours, theirs = run_dump([cli, "dump"], path), run_dump([ref], path)
    if theirs.error or ours.error:
        failures.append(f"read: ours {ours.error}, giflib {theirs.error}")
    else:
        for line in differences(without(ours.data, "warnings"), without(theirs.data, "warnings")):
            failures.append(f"giflib differs: {line}")
    bound = (level + 3) // 4
    for name, decode in (("ImageMagick", frames_by_imagemagick), ("FFmpeg", frames_by_ffmpeg)):
        a, b = decode("in.gif", folder), decode("out.gif", folder)
        if len(a) != len(b):
            failures.append(f"{name}: {len(a)} bytes of frames for the input, {len(b)} for the output")
            continue
        worst = worst_error(a, b)
        if worst is None:
            failures.append(f"{name}: transparency differs")
        elif worst > bound:
            failures.append(f"{name}: a channel {worst} off, the bound is {bound}")
    if len(out) >= os.path.getsize(os.path.join(folder, "plain.gif")):
        failures.append("lossy coding saved nothing")
    return failures


def check_fit(folder, cli, ref, impossible):
    """--target-size: a file not over the target that giflib reads, or exit 2, a message
    and no file when even the smallest candidate is over it."""
    run(cli, "optimize", "in.gif", "plain.gif", "--all", cwd=folder)
    target = 30 if impossible else os.path.getsize(os.path.join(folder, "plain.gif")) * 2 // 5
    proc = subprocess.run([cli, "optimize", "in.gif", "out.gif", "--target-size", str(target)], cwd=folder,
                          capture_output=True, timeout=300)
    out = os.path.join(folder, "out.gif")
    if impossible:
        message = proc.stderr.decode(errors="replace")
        if proc.returncode != 2 or "larger than the target size" not in message or os.path.exists(out):
            return [f"exit {proc.returncode}, {message.strip()!r}, file written: {os.path.exists(out)}"]
        return []
    if proc.returncode != 0:
        return [f"exit {proc.returncode}: {proc.stderr.decode(errors='replace')[-300:]}"]
    failures = []
    if os.path.getsize(out) > target:
        failures.append(f"{os.path.getsize(out)} bytes, over the target {target}")
    if run_dump([ref], out).error:
        failures.append("giflib cannot read it")
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli")
    parser.add_argument("--ref")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("cases", nargs="*")
    args = parser.parse_args()
    if args.list:
        print("\n".join(CASES))
        return 0
    names = args.cases or CASES
    if any(n not in CASES for n in names):
        print("unknown case")
        return 1
    if not all(have(t) for t in (CONVERT, FFMPEG)) or not os.access(args.cli or "", os.X_OK):
        print("SKIP: ImageMagick, FFmpeg or reelcraft-cli missing")
        return SKIP
    failed = 0
    with tempfile.TemporaryDirectory(prefix="reelcraft-lossy-") as scratch:
        for name in names:
            first, last = name.split("-", 1)
            folder = os.path.join(scratch, name)
            os.makedirs(folder)
            try:
                if first == "fit":
                    MAKERS.get(last, plasma)(folder)
                    failures = check_fit(folder, args.cli, args.ref, last == "impossible")
                else:
                    MAKERS[first](folder)
                    failures = check(folder, args.cli, args.ref, int(last))
            except (RuntimeError, subprocess.TimeoutExpired) as error:
                failures = [str(error)]
            print(f"{'FAIL' if failures else 'ok  '} {name}")
            for line in failures:
                print(f"  {line}")
            failed += bool(failures)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
