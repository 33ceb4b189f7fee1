#!/usr/bin/python3
"""Tiny GIFs that claim huge frames or screens, run through the commands under
/usr/bin/time. Each command must end as it should (the decoder's warning, or the budget's
error) and its peak memory is printed and compared with the case's bound: what the data
can really decode to, plus the program itself, never the size the file claims.

    hostile_sizes.py --cli CLI [CASE ...]
    hostile_sizes.py --list
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile

UNDERRUN = "Decoder bit buffer under-run"
PREMATURE = "Premature end of data"
EXCEEDS = "Image exceeds Logical Screen size"
TOO_LARGE = "Image too large: the frames exceed the pixel budget"
SCREEN_TOO_LARGE = "Image too large: the logical screen exceeds the pixel budget"
TIME = "/usr/bin/time"

# The engine's pixel budget (TEngineSettings::MaxDocumentPixels), in MB.
BUDGET_MB = 2048
# The program with nothing much in it.
SMALL_MB = 48


def gif(width, height, interlaced, data, transparent=None, screen=None):
    sw, sh = screen or (width, height)
    b = b"GIF89a" + struct.pack("<HHBBB", sw, sh, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff"
    if transparent is not None:
        b += b"\x21\xf9\x04\x01\0\0" + bytes([transparent]) + b"\0"
    b += b"," + struct.pack("<HHHHB", 0, 0, width, height, 0x40 if interlaced else 0)
    return b + data


NO_DATA = b"\x02\x00;"            # code size, then straight to the zero block
CUT = b"\x02\xc8\x04\x01"         # a 200-byte sub-block with two bytes in the file
ONE_PIXEL = b"\x02\x02\x4c\x01\x00;"  # clear, one pixel, end

ALL = ("info", "dump", "copy", "optimize")


def same(commands, message, status):
    return {command: (message, status) for command in commands}


class Case:
    """A file, what each command must say (a text in stderr, or None) with its exit
    status, and the bound of every run's peak in MB."""

    def __init__(self, data, expect, bound_mb):
        self.data, self.expect, self.bound_mb = data, expect, bound_mb


SIDE = 3000
# The largest square screen within the budget: a 0 x 0 image takes its size.
WITHIN = 46340
CASES = {
    # 9 MB frames without data: a few copies of them at most.
    "interlaced_no_data": Case(gif(SIDE, SIDE, True, NO_DATA), same(ALL, UNDERRUN, 0), SMALL_MB + 4 * 9),
    "flat_no_data": Case(gif(SIDE, SIDE, False, NO_DATA), same(ALL, UNDERRUN, 0), SMALL_MB + 4 * 9),
    "transparent_interlaced_no_data": Case(gif(SIDE, SIDE, True, NO_DATA, transparent=1),
                                           same(("info", "dump", "copy"), UNDERRUN, 0), SMALL_MB + 4 * 9),
    "sub_block_cut": Case(gif(SIDE, SIDE, True, CUT), same(("info", "dump"), PREMATURE, 0), SMALL_MB + 9),
    "beyond_the_budget": Case(gif(65535, 65535, True, NO_DATA), same(ALL, TOO_LARGE, 1), SMALL_MB),
    # A 0 x 0 interlaced image on the largest screen within the budget, with a pixel of
    # data: reading it touches no more than its data fills; the optimizer's copies of
    # it would pass the budget, so it refuses at once.
    "zero_size_interlaced_on_a_huge_screen": Case(
        gif(0, 0, True, ONE_PIXEL, screen=(WITHIN, WITHIN)),
        {"info": (EXCEEDS, 0), "dump": (EXCEEDS, 0), "copy": (EXCEEDS, 0), "optimize": (TOO_LARGE, 1),
         "convert": (SCREEN_TOO_LARGE, 1)},
        SMALL_MB + 16),
    # A one-pixel image on a 65535 x 65535 screen: only a picture of the screen would be
    # large, and that is refused.
    "huge_screen": Case(
        gif(1, 1, False, ONE_PIXEL, screen=(65535, 65535)),
        {"info": (None, 0), "dump": (None, 0), "copy": (None, 0), "optimize": (None, 0),
         "convert": (SCREEN_TOO_LARGE, 1)},
        SMALL_MB),
}


def arguments(cli, command, source, workdir, name):
    args = [cli, command, source]
    if command in ("copy", "optimize", "convert"):
        args.append(os.path.join(workdir, name + "-" + command + ".gif"))
    if command == "optimize":
        args.append("--all")
    return args


def run_case(cli, name, workdir):
    case = CASES[name]
    source = os.path.join(workdir, name + ".gif")
    with open(source, "wb") as f:
        f.write(case.data)
    failures = []
    for command, (message, status) in case.expect.items():
        report = os.path.join(workdir, "time.txt")
        done = subprocess.run([TIME, "-o", report, "-f", "%M %e"] + arguments(cli, command, source, workdir, name),
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        with open(report) as f:
            peak_kb, seconds = f.read().split()[-2:]
        peak_mb = int(peak_kb) // 1024
        print(f"{name} {command}: exit {done.returncode}, peak {peak_mb} MB (bound {case.bound_mb} MB), {seconds} s")
        if done.returncode != status:
            failures.append(f"{command}: exit {done.returncode}, expected {status}: {done.stderr.strip()}")
        if message is not None and message not in done.stderr:
            failures.append(f"{command}: no \"{message}\" in: {done.stderr.strip()}")
        if peak_mb > case.bound_mb:
            failures.append(f"{command}: peak {peak_mb} MB above the bound of {case.bound_mb} MB")
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("cases", nargs="*")
    args = parser.parse_args()
    if args.list:
        print("\n".join(CASES))
        return 0
    if not os.access(TIME, os.X_OK):
        print(f"{TIME} is missing")
        return 77
    failed = False
    with tempfile.TemporaryDirectory() as workdir:
        for name in args.cases or CASES:
            for failure in run_case(args.cli, name, workdir):
                print(f"FAIL {name}: {failure}")
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
