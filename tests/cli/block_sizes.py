#!/usr/bin/python3
"""`reelcraft-cli info --sizes` on every file of the public GIF decoder suite: the blocks
must follow each other without gap or overlap and add up to the file's size exactly, and
agree with what the reader made of the file (colour tables, one image's blocks per frame).
A file the reader refuses must end with an error, not a crash.

    block_sizes.py --suite DIR --cli CLI

Exit 0 when every file passed, 1 on a failure, 77 when the suite is absent.
"""
import argparse
import glob
import json
import os
import subprocess
import sys

SKIP = 77


def check(cli, path):
    """The faults found in one file's report, as texts."""
    run = subprocess.run([cli, "info", "--sizes", path], stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    if run.returncode != 0:
        if run.returncode < 0 or b"error:" not in run.stderr:
            return [f"exit {run.returncode}: {run.stderr.decode(errors='replace').strip()}"]
        return []
    info = json.loads(run.stdout)
    blocks, size = info["blocks"], os.path.getsize(path)
    faults = []
    if info["file_bytes"] != size:
        faults.append(f"file_bytes {info['file_bytes']} for a file of {size}")
    at = 0
    for b in blocks:
        if b["offset"] != at or b["bytes"] <= 0:
            faults.append(f"{b['block']} at {b['offset']} ({b['bytes']} bytes) where {at} was expected")
        at = b["offset"] + b["bytes"]
    if at != size:
        faults.append(f"blocks end at {at}, the file at {size}")

    def bytes_of(kind, frame="any"):
        return sum(b["bytes"] for b in blocks if b["block"] == kind and (frame == "any" or b["frame"] == frame))

    table = bytes_of("global_color_map")
    if table and table != 3 * info["global_color_count"]:
        faults.append(f"global map of {table} bytes for {info['global_color_count']} colours")
    frames = info["frames"]
    damaged = any(b["block"] == "damaged" for b in blocks)
    for i, f in enumerate(frames):
        # A file cut short may end inside the last image; the reader still shows it.
        if bytes_of("image_data", i) == 0 and not damaged:
            faults.append(f"frame {i} has no image data block")
        local = bytes_of("local_color_map", i)
        if local and local != 3 * f["local_color_count"]:
            faults.append(f"frame {i}: local map of {local} bytes for {f['local_color_count']} colours")
        if f["bytes"] != sum(b["bytes"] for b in blocks if b["frame"] == i):
            faults.append(f"frame {i}: bytes {f['bytes']} are not its blocks' sum")
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--suite", required=True)
    parser.add_argument("--cli", required=True)
    args = parser.parse_args()
    files = sorted(glob.glob(os.path.join(args.suite, "*.gif")))
    if not files:
        print(f"no suite at {args.suite}")
        return SKIP
    failed = 0
    for path in files:
        faults = check(args.cli, path)
        for fault in faults:
            print(f"{os.path.basename(path)}: {fault}")
        failed += bool(faults)
    print(f"{len(files)} files, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
