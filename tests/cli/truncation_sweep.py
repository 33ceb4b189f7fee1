#!/usr/bin/python3
"""Files of the public GIF decoder suite cut at every length: each cut after the colour
table must read, and keep every frame that was complete before the cut exactly as the
whole file has it (geometry, colours, control block, pixels). At most the frame the cut
landed in follows them. A cut inside the header or the global colour table may fail.

    truncation_sweep.py --suite DIR --cli CLI [FILE ...]

Exit 0 when every cut behaved, 1 on a failure, 77 when the suite is absent.
"""

import argparse
import os
import sys
import tempfile

from gifdumps import SKIP, run_dump, short

# Animations with local maps, interlacing, every extension kind and unknown blocks.
FILES = [
    "animation-multi-image.gif",
    "dispose-restore-previous.gif",
    "images-combine.gif",
    "interlace.gif",
    "local-color-table.gif",
    "plain-text.gif",
    "unknown-extension.gif",
    "unknown-application-extension.gif",
    "comment.gif",
    "loop-buffer.gif",
    "many-clears.gif",
]


def skip_sub_blocks(data, pos):
    """The position after a run of data sub-blocks and its terminator (or the end)."""
    while pos < len(data) and data[pos] != 0:
        pos += data[pos] + 1
    return pos + 1


def layout(data):
    """(where the global colour table ends, where each image's data ends)."""
    pos = 13
    if data[10] & 0x80:
        pos += 3 * (2 << (data[10] & 7))
    header = pos
    ends = []
    while pos < len(data):
        block = data[pos]
        if block == 0x3B:
            break
        if block == 0:
            pos += 1
        elif block == 0x21:
            pos = skip_sub_blocks(data, pos + 2)
        elif block == 0x2C:
            packed = data[pos + 9]
            pos += 10
            if packed & 0x80:
                pos += 3 * (2 << (packed & 7))
            pos = skip_sub_blocks(data, pos + 1)
            ends.append(pos)
        else:
            break
    return header, ends


def images(dump):
    return [f for f in dump["frames"] if f["width"] and f["height"]]


def sweep(cli, path, workdir):
    with open(path, "rb") as f:
        data = f.read()
    whole = run_dump([cli, "dump"], path)
    if not whole.ok:
        return [f"the whole file does not read: {whole.error}"]
    expected = images(whole.data)
    header, ends = layout(data)
    if len(ends) != len(expected):
        return [f"{len(ends)} images in the file, {len(expected)} in the dump"]
    failures = []
    cut_path = os.path.join(workdir, "cut.gif")
    for length in range(header, len(data)):
        with open(cut_path, "wb") as f:
            f.write(data[:length])
        cut = run_dump([cli, "dump"], cut_path)
        if not cut.ok:
            failures.append(f"cut at {length}: {cut.error}")
            continue
        complete = sum(1 for end in ends if end <= length)
        got = images(cut.data)
        if got[:complete] != expected[:complete]:
            failures.append(f"cut at {length}: frames before it differ: {short(got)}")
        if len(got) > complete + 1:
            failures.append(f"cut at {length}: {len(got)} images, {complete} were complete")
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--suite")
    parser.add_argument("--cli")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    if not args.suite or not os.path.isdir(args.suite):
        print("the GIF test suite is absent")
        return SKIP
    failed = False
    with tempfile.TemporaryDirectory() as workdir:
        for name in args.files or FILES:
            failures = sweep(args.cli, os.path.join(args.suite, name), workdir)
            print(f"{name}: {'ok' if not failures else f'{len(failures)} failures'}")
            for failure in failures[:10]:
                print(f"  FAIL {failure}")
            failed = failed or bool(failures)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
