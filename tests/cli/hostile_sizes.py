#!/usr/bin/python3
"""Tiny GIFs that claim huge frames, run through info, dump, copy and optimize under
/usr/bin/time. Each command must end as it should (the decoder's warning, or the pixel
budget's error) and the peak memory of each run is printed for the record; how high
the peaks may be is measured by bench/whole_process, not here.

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
TOO_LARGE = "Image too large: the frames exceed the pixel budget"
TIME = "/usr/bin/time"


def gif(width, height, interlaced, data, transparent=None, screen=None):
    sw, sh = screen or (width, height)
    b = b"GIF89a" + struct.pack("<HHBBB", sw, sh, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff"
    if transparent is not None:
        b += b"\x21\xf9\x04\x01\0\0" + bytes([transparent]) + b"\0"
    b += b"," + struct.pack("<HHHHB", 0, 0, width, height, 0x40 if interlaced else 0)
    return b + data


NO_DATA = b"\x02\x00;"            # code size, then straight to the zero block
CUT = b"\x02\xc8\x04\x01"         # a 200-byte sub-block with two bytes in the file

# name: (file bytes, commands, expected message in stderr, expected exit status)
SIDE = 3000
CASES = {
    "interlaced_no_data": (gif(SIDE, SIDE, True, NO_DATA), ("info", "dump", "copy", "optimize"), UNDERRUN, 0),
    "flat_no_data": (gif(SIDE, SIDE, False, NO_DATA), ("info", "dump", "copy", "optimize"), UNDERRUN, 0),
    "transparent_interlaced_no_data": (gif(SIDE, SIDE, True, NO_DATA, transparent=1),
                                       ("info", "dump", "copy"), UNDERRUN, 0),
    "sub_block_cut": (gif(SIDE, SIDE, True, CUT), ("info", "dump"), PREMATURE, 0),
    "beyond_the_budget": (gif(65535, 65535, True, NO_DATA), ("info", "dump", "copy", "optimize"), TOO_LARGE, 1),
}


def run_case(cli, name, workdir):
    data, commands, message, status = CASES[name]
    source = os.path.join(workdir, name + ".gif")
    with open(source, "wb") as f:
        f.write(data)
    failures = []
    for command in commands:
        args = [cli, command, source]
        if command in ("copy", "optimize"):
            args.append(os.path.join(workdir, name + "-" + command + ".gif"))
        if command == "optimize":
            args.append("--all")
        report = os.path.join(workdir, "time.txt")
        done = subprocess.run([TIME, "-o", report, "-f", "%M %e"] + args,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        with open(report) as f:
            peak_kb, seconds = f.read().split()[-2:]
        print(f"{name} {command}: exit {done.returncode}, peak {int(peak_kb) // 1024} MB, {seconds} s")
        if done.returncode != status:
            failures.append(f"{command}: exit {done.returncode}, expected {status}: {done.stderr.strip()}")
        if message not in done.stderr:
            failures.append(f"{command}: no \"{message}\" in: {done.stderr.strip()}")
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
