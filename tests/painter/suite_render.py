#!/usr/bin/python3
"""Plays the files of the public GIF decoder test suite with `reelcraft-cli render` and
compares every painted frame with the suite's expected RGBA picture, and the waits the
painter computed with the suite's delays.

The painter composes onto a fully transparent logical screen, as the suite's pictures
assume. Where its behaviour differs by design, the case is listed in DIFFERENCES below
with the reason, and must differ exactly as listed (so a change shows up either way).

    suite_render.py --suite DIR --cli CLI [CASE ...]

Exit 0 when every case passed, 1 on a failure, 77 when the suite or the program is absent.
"""

import argparse
import configparser
import json
import os
import struct
import subprocess
import sys
import tempfile
import zlib

SKIP = 77
DELAY_UNIT_MS = 12
MINIMUM_DELAY = 3

# How our rendering differs from the suite's expectations, and why. Keys: the suite's
# case name. Values:
#   "error": render refuses the file with this text (the reader refuses it; see the CLI's
#            decoder-suite checks for why);
#   "images": the painter shows every image as a frame of its own, while the suite's player
#            draws an image without a delay together with the next one. The painted frames
#            listed here (by painted order) are the images the suite folds into the next
#            frame; they are left out before comparing;
#   "frames": the painted frame count where the suite expects another (then no pictures are
#            compared), with "reason".
DIFFERENCES = {
    # Files without an image: the painter paints nothing where the suite's player shows
    # the empty screen.
    "image-zero-height": {
        "frames": 0,
        "reason": "the file ends inside the image's local colour table, so the reader keeps "
                  "no image",
    },
    "image-zero-size": {
        "frames": 0,
        "reason": "as image-zero-height",
    },
    # Files the painter refuses.
    "max-size": {
        "error": "logical screen too large to render",
        "reason": "a 65535 x 65535 screen would need 16 GiB of RGBA; render refuses screens "
                  "above 2^26 pixels before allocating",
    },
    # Files the suite expects a decoder to refuse or to show nothing for; ours reads an
    # image and the painter shows it.
    "invalid-code": {
        "frames": 1,
        "reason": "the reader decodes codes beyond the table instead of refusing the file, so "
                  "there is an image to paint",
    },
    "invalid-colors": {
        "frames": 1,
        "reason": "pixel indexes beyond the colour map are kept and painted (as black)",
    },
    "plain-text": {
        "frames": 1,
        "reason": "the plain-text block is kept but not drawn; the image after it is painted",
    },
    "overflow-codes": {
        "frames": 1,
        "reason": "the reader keeps the pixels decoded before the code table overflows, so "
                  "there is an image to paint",
    },
    "overflow-codes-max": {
        "frames": 1,
        "reason": "as overflow-codes",
    },
    "image-zero-width": {
        "frames": 1,
        "reason": "an image of width 0 takes the screen size and, its data refused, keeps index "
                  "0 in every pixel; the painter shows that opaque image where the suite expects "
                  "a transparent screen",
    },
    "no-data": {
        "frames": 0,
        "reason": "an image without pixel data leaves the document without frames, so nothing "
                  "is painted; the suite shows the empty, transparent screen",
    },
    # Every image is a frame of the painter's own.
    "high-color": {
        "images": [0, 1, 2],
        "reason": "four 16 x 16 images without delays make one picture; the painter shows each "
                  "quarter as it comes",
    },
    "images-combine": {
        "images": [0, 1, 2],
        "reason": "four images without delays: the painter shows each in turn (with the default "
                  "delay of 10 units between them); the suite shows only the combined last one",
    },
    "images-overlap": {
        "images": [0],
        "reason": "two images without delays: the painter shows the first on its own",
    },
    "dispose-restore-previous": {
        "images": [0],
        "reason": "the first image (the background the animation restores to) has no delay; "
                  "the painter shows it as a frame of its own",
    },
    "animation-multi-image": {
        "images": [1, 3, 5],
        "reason": "each frame after the first is two images, the first without a delay; the "
                  "painter shows both",
    },
    "animation-multi-image-explicit-zero-delay": {
        "images": [1, 3, 5],
        "reason": "as animation-multi-image, with the zero delay written out",
    },
}


def read_png_rgba(path):
    """The pixels of an 8-bit RGBA PNG, as render writes them, as bytes."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, color_type, _, _, interlace = header
    if (depth, color_type, interlace) != (8, 6, 0):
        raise ValueError(f"{path}: not 8-bit RGBA without interlace")
    raw, stride, bpp = zlib.decompress(idat), width * 4, 4
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, b"".join(rows)


def normalized(rgba):
    """Transparent pixels compare equal whatever their colour."""
    out = bytearray(rgba)
    for i in range(0, len(out), 4):
        if out[i + 3] == 0:
            out[i:i + 4] = b"\0\0\0\0"
    return bytes(out)


def first_difference(got, want, width):
    for i in range(0, min(len(got), len(want)), 4):
        if got[i:i + 4] != want[i:i + 4]:
            n = i // 4
            return f"pixel ({n % width}, {n // width}) is {got[i:i + 4].hex()}, expected {want[i:i + 4].hex()}"
    return f"{len(got)} bytes, expected {len(want)}"


def expected_frames(suite, name):
    parser = configparser.ConfigParser(interpolation=None)
    with open(os.path.join(suite, f"{name}.conf"), encoding="utf-8") as f:
        parser.read_file(f)
    config = parser["config"]
    names = [n.strip() for n in config.get("frames", "").split(",") if n.strip()]
    frames = []
    for n in names:
        section = parser[n]
        if "pixels" in section:
            with open(os.path.join(suite, section["pixels"]), "rb") as f:
                pixels = f.read()
        else:
            _, _, pixels = read_png_rgba(os.path.join(suite, section["image"]))
        frames.append({"pixels": pixels, "delay": section.getint("delay") if "delay" in section else None})
    return config.getint("width"), frames


def check(suite, name, cli):
    width, want = expected_frames(suite, name)
    expected = DIFFERENCES.get(name, {})
    with tempfile.TemporaryDirectory() as out:
        run = subprocess.run([cli, "render", os.path.join(suite, f"{name}.gif"), out],
                             capture_output=True, text=True, timeout=120)
        if run.returncode != 0:
            error = run.stderr.strip().splitlines()[-1] if run.stderr.strip() else f"exit {run.returncode}"
            if error == f"error: {expected.get('error')}":
                return []
            return [f"render failed: {error}"]
        if "error" in expected:
            return [f"render succeeded, expected the error {expected['error']!r}"]
        with open(os.path.join(out, "timing.json"), encoding="utf-8") as f:
            timing = json.load(f)["frames"]
        painted = []
        for i in range(len(timing)):
            _, _, rgba = read_png_rgba(os.path.join(out, f"frame-{i:04d}.png"))
            painted.append(normalized(rgba))

    failures = []
    if any(t["pass"] != 1 for t in timing):
        failures.append("painted more than one pass")
    folded = expected.get("images", [])
    shown = [i for i in range(len(painted)) if i not in folded]
    if "frames" in expected:
        if len(painted) != expected["frames"]:
            failures.append(f"painted {len(painted)} frames, expected {expected['frames']} as listed")
        return failures
    if folded and len(painted) == len(want):
        failures.append("expected the painter to show more frames than the suite, but it does not")
    if len(shown) != len(want):
        return failures + [f"painted {len(shown)} frames (after folding), the suite expects {len(want)}"]
    for n, (i, w) in enumerate(zip(shown, want)):
        if painted[i] != normalized(w["pixels"]):
            failures.append(f"frame {n} (painted {i}): {first_difference(painted[i], normalized(w['pixels']), width)}")
        if w["delay"] is not None:
            units = max(w["delay"], MINIMUM_DELAY)
            if timing[i]["delay_units"] != units:
                failures.append(f"frame {n}: delay {timing[i]['delay_units']} units, expected {units}")
            # The next painted frame waits that long (a synchronous painter at speed 100).
            if i + 1 < len(timing) and timing[i + 1]["wait_ms"] != units * DELAY_UNIT_MS:
                failures.append(f"frame {n}: next wait {timing[i + 1]['wait_ms']} ms, "
                                f"expected {units * DELAY_UNIT_MS}")
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--suite", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("cases", nargs="*")
    args = parser.parse_args()
    tests = os.path.join(args.suite, "TESTS")
    if not os.path.exists(tests):
        print(f"SKIP: no GIF test suite at {args.suite}")
        return SKIP
    if not os.access(args.cli, os.X_OK):
        print(f"SKIP: {args.cli} is not built")
        return SKIP
    with open(tests, encoding="utf-8") as f:
        cases = args.cases or [line.strip() for line in f if line.strip()]
    failed = 0
    for name in cases:
        failures = check(args.suite, name, args.cli)
        for failure in failures:
            print(f"{name}: {failure}")
        if name in DIFFERENCES:
            print(f"{name}: differs as listed: {DIFFERENCES[name]['reason']}")
        failed += bool(failures)
    print(f"{len(cases) - failed} of {len(cases)} cases passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
