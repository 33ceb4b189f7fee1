#!/usr/bin/python3
"""Makes the seed corpus of the GIF reader's fuzz target in OUT: the files of the public
GIF decoder suite (read from where it lies, copied into OUT, never into the checkout) and
the files the command-line tests make with ImageMagick, gifsicle, FFmpeg and gifbuild.

    make_corpus.py OUT [--suite DIR]
"""

import argparse
import glob
import os
import shutil
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "cli"))
import tool_made_gifs  # noqa: E402
from gifdumps import have  # noqa: E402

# Seeds above this size slow every mutation down more than they add.
LARGEST_SEED = 16 * 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--suite", default=os.path.join(here, "..", "..", "..", "shared", "gif-test-suite"))
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)

    copied = 0
    for path in sorted(glob.glob(os.path.join(args.suite, "*.gif"))):
        if os.path.getsize(path) <= LARGEST_SEED:
            shutil.copy(path, os.path.join(args.out, "suite-" + os.path.basename(path)))
            copied += 1
    made = 0
    with tempfile.TemporaryDirectory() as scratch:
        for name, make in tool_made_gifs.CASES.items():
            if not all(have(t) for t in make.tools):
                continue
            folder = os.path.join(scratch, name)
            os.makedirs(folder)
            try:
                make(folder)
            except RuntimeError as error:
                print(f"{name}: {error}", file=sys.stderr)
                continue
            gif = os.path.join(folder, "out.gif")
            if os.path.getsize(gif) <= LARGEST_SEED:
                shutil.copy(gif, os.path.join(args.out, f"made-{name}.gif"))
                made += 1
    print(f"{copied} suite files and {made} made files in {args.out}")


if __name__ == "__main__":
    main()
