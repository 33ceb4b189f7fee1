#!/usr/bin/python3
"""How much a second job speeds up `reelcraft-cli optimize` over many files, beside
the same measure for gifsicle run by xargs -P (the speed-up the machine gives a peer).

    batch_jobs_bench.py --cli CLI [--files 200] [--jobs 2] [--want 1.7]

The GIFs are made here with ImageMagick. Exits 1 when --jobs N is less than --want
times faster than --jobs 1, or when the outputs of the two runs differ.
"""

import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import time

CONVERT = "/usr/bin/convert"
GIFSICLE = "/usr/bin/gifsicle"


def make_gifs(folder, count, distinct=12):
    """count animations of 8 frames, 160 x 120: a moving box over plasma, drawn in
    `distinct` ways and copied round to make up the count (drawing is the slow part)."""
    os.makedirs(folder)
    seed = os.path.join(folder, "seed.gif")
    subprocess.run([CONVERT, "-seed", "7", "-size", "160x120", "plasma:fractal", "-colors", "128", seed], check=True)
    paths = []
    for i in range(count):
        path = os.path.join(folder, f"anim{i:03d}.gif")
        if i >= distinct:
            shutil.copyfile(paths[i % distinct], path)
            paths.append(path)
            continue
        frames = []
        for f in range(8):
            x = (i * 3 + f * 9) % 140
            frames += ["(", seed, "-fill", f"rgb({i % 256},{f * 30},90)", "-draw",
                       f"rectangle {x},{20 + f * 5} {x + 18},{40 + f * 5}", ")"]
        subprocess.run([CONVERT, *frames, "-loop", "0", path], check=True)
        paths.append(path)
    os.remove(seed)
    return paths


def timed(cmd):
    start = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--files", type=int, default=200)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--want", type=float, default=1.7)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        gifs = make_gifs(os.path.join(tmp, "in"), args.files)
        results = {}
        for jobs in (1, args.jobs):
            out = os.path.join(tmp, f"out{jobs}")
            results[jobs] = timed([args.cli, "optimize", *gifs, "--out-dir", out, "--jobs", str(jobs), "--all"])
        names = sorted(os.listdir(os.path.join(tmp, "out1")))
        match, differ, _ = filecmp.cmpfiles(os.path.join(tmp, "out1"), os.path.join(tmp, f"out{args.jobs}"),
                                            names, shallow=False)
        peer = {}
        if os.path.exists(GIFSICLE):
            for jobs in (1, args.jobs):
                out = os.path.join(tmp, f"peer{jobs}")
                os.mkdir(out)
                peer[jobs] = timed(["sh", "-c", f'printf "%s\\n" "$@" | xargs -P {jobs} -I{{}} sh -c '
                                    f'\'{GIFSICLE} -O3 "$1" -o "{out}/$(basename "$1")"\' _ {{}}', "_", *gifs])
    speedup = results[1] / results[args.jobs]
    print(f"reelcraft-cli optimize --all, {args.files} GIFs: --jobs 1 {results[1]:.2f} s, "
          f"--jobs {args.jobs} {results[args.jobs]:.2f} s, {speedup:.2f}x")
    if peer:
        print(f"gifsicle -O3 under xargs: -P 1 {peer[1]:.2f} s, -P {args.jobs} {peer[args.jobs]:.2f} s, "
              f"{peer[1] / peer[args.jobs]:.2f}x")
    if differ or len(match) != args.files:
        print(f"outputs differ between the runs: {differ}")
        return 1
    if speedup < args.want:
        print(f"slower than wanted: {speedup:.2f}x < {args.want}x")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
