#!/usr/bin/env python3
"""Lossless optimize against gifsicle in the same run: bytes and time of
`reelcraft-cli optimize --all` and `gifsicle -O2` / `-O3` on every animation the optimizer
tests make (tool-made and hand-made) and every file of the public decoder suite beside
the checkout. Prints one line per file where we are not the smallest, and per set the
total bytes and time of each tool and our figures over theirs.

  lossless_sizes.py --cli PATH [--made DIR] [--all-lines]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "optimizer"))
import lossless  # noqa: E402  the same animations the lossless check makes


def timed(args):
    start = time.perf_counter()
    done = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
    return done.returncode, time.perf_counter() - start


def measure(cli, path, work):
    """{tool: (bytes, seconds)} or None when gifsicle refuses the file."""
    out = {}
    for tool, args in (("ours", [cli, "optimize", path, os.path.join(work, "ours.gif"), "--all"]),
                       ("O2", ["gifsicle", "-O2", "--no-warnings", path, "-o", os.path.join(work, "O2.gif")]),
                       ("O3", ["gifsicle", "-O3", "--no-warnings", path, "-o", os.path.join(work, "O3.gif")])):
        best = None
        for _ in range(5):  # the fastest of five runs
            code, seconds = timed(args)
            if code != 0:
                return None
            best = seconds if best is None else min(best, seconds)
        out[tool] = (os.path.getsize(args[-1] if tool != "ours" else args[3]), best)
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--made", default=None)
    parser.add_argument("--all-lines", action="store_true")
    args = parser.parse_args()
    sets = {"tool-made": {}, "suite": {}}
    with tempfile.TemporaryDirectory() as work:
        made = args.made or os.path.join(work, "made")
        for animation in lossless.TOOL_MADE + lossless.HAND_MADE:
            sets["tool-made"][animation] = lossless.made_animation(animation, made, work)
        sets["suite"] = lossless.suite_files()
        for name, files in sets.items():
            totals = {"ours": [0, 0.0], "O2": [0, 0.0], "O3": [0, 0.0]}
            worst = (0.0, "")
            for animation, path in files.items():
                got = measure(args.cli, path, work)
                if not got:
                    continue
                for tool, (size, seconds) in got.items():
                    totals[tool][0] += size
                    totals[tool][1] += seconds
                ratio = got["ours"][0] / got["O3"][0]
                worst = max(worst, (ratio, animation))
                if args.all_lines or got["ours"][0] > got["O3"][0]:
                    print(f"  {animation:40} ours {got['ours'][0]:8}  -O2 {got['O2'][0]:8}  -O3 {got['O3'][0]:8}"
                          f"  {ratio:.3f}x -O3")
            o, g2, g3 = totals["ours"], totals["O2"], totals["O3"]
            print(f"{name}: bytes ours {o[0]}, -O2 {g2[0]} ({o[0] / g2[0]:.4f}x), -O3 {g3[0]} ({o[0] / g3[0]:.4f}x); "
                  f"worst {worst[0]:.3f}x -O3 ({worst[1]}); time ours {o[1]:.2f} s, -O2 {g2[1]:.2f} s "
                  f"({o[1] / g2[1]:.2f}x), -O3 {g3[1]:.2f} s ({o[1] / g3[1]:.2f}x)")


if __name__ == "__main__":
    main()
