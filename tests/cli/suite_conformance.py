#!/usr/bin/python3
"""Reads the files of the public GIF decoder test suite with reelcraft-cli and checks each
against its .conf: screen size, frame count, delays, loop count and comment. Where giflib
reads the file too, our dump (colour tables, frames, pixel hashes) must equal giflib's;
where the file is one opaque picture, its pixels must be the suite's picture.

Our reader is tolerant where the suite expects a failure, and strict in a few places where
it expects a picture; those cases are listed in EXPECTED below with the reason, and must
read exactly as listed there (so a change of behaviour shows up either way).

    suite_conformance.py --suite DIR --cli CLI --ref GIFREF [CASE ...]

Exit 0 when every case passed, 1 on a failure, 77 when the suite is absent.
"""

import argparse
import ast
import configparser
import hashlib
import os
import subprocess
import sys
import tempfile

from gifdumps import SKIP, comment_bytes, differences, run_dump, short, without

# What our reader gives where it differs from the suite, and why. Keys: the suite's case
# name. Values: the fields of the summary (see summarize) that differ from the .conf, and
# "giflib": the dump paths where we differ from giflib on a file giflib reads too.
EXPECTED = {
    # Files the suite expects a decoder to refuse, or to show nothing for; ours reads them.
    "invalid-code": {
        "frames": 1, "delays": [None],
        "reason": "codes beyond the string table are decoded as the first code (the KwKwK rule) "
                  "and a first code after a clear is taken as a pixel as it is; nothing is refused",
    },
    "invalid-colors": {
        "frames": 1, "delays": [None],
        "reason": "pixel indexes beyond the colour map are kept as they are; only drawing looks "
                  "them up",
    },
    "max-size": {
        "frames": 1, "delays": [None],
        "reason": "a 65535 x 65535 screen without images holds no pixels, so the reader has "
                  "nothing to refuse; the suite's player refuses to paint a screen that large",
    },
    "plain-text": {
        "frames": 1, "delays": [None],
        "reason": "the suite leaves plain-text rendering open and expects no frames; the reader "
                  "keeps the plain-text block and reads the image after it",
    },
    "overflow-codes": {
        "frames": 1, "delays": [None],
        "reason": "an LZW code size of 12 (codes of 13 bits) is reported as a warning and its "
                  "data skipped; the frame keeps its fill of index 0",
    },
    "overflow-codes-max": {
        "frames": 1, "delays": [None],
        "reason": "as overflow-codes, with a code size byte of 255",
    },
    # Read, but with a different detail.
    "nul-comment": {
        "comment": b"",
        "reason": "a comment line ends at its first zero byte, so a comment of one zero byte "
                  "reads as empty",
    },
}


def conf_summary(path):
    """The .conf as a summary: what a player shows for the file."""
    parser = configparser.ConfigParser(interpolation=None)
    with open(path, encoding="utf-8") as f:
        parser.read_file(f)
    config = parser["config"]
    names = [n.strip() for n in config.get("frames", "").split(",") if n.strip()]
    loop = config.get("loop-count", "0")
    comment = config.get("comment")
    return {
        "width": config.getint("width"),
        "height": config.getint("height"),
        "frames": len(names),
        # Delays only where the suite gives one.
        "delays": [parser[n].getint("delay") if parser.has_option(n, "delay") else None for n in names],
        "loop": loop,
        # The .conf is UTF-8 text with Python escapes; the file holds the same bytes.
        "comment": ast.literal_eval(comment).encode("utf-8") if comment is not None else b"",
    }, config.get("force-animation", "no") == "yes"


def summarize(data, force_animation):
    """Our dump as the suite's player would show it. Images without a delay are drawn
    together with the next one, unless the file is forced to animate; a file without
    images shows its empty screen; no loop block plays once, a loop count of 0 for ever
    (and a forced animation loops for ever)."""
    images = [f for f in data["frames"] if f["width"] and f["height"]]
    if force_animation:
        shown = images
    else:
        shown = [f for i, f in enumerate(images) if (f["delay"] or 0) > 0 or i == len(images) - 1]
    delays = [f["delay"] for f in shown]
    if not images and data["width"] and data["height"]:
        delays = [None]
    loop = data["loop_count"]
    if loop == 0 or (loop is None and force_animation):
        loop = "infinite"
    return {
        "width": data["width"],
        "height": data["height"],
        "frames": len(delays),
        "delays": delays,
        "loop": str(loop or 0),
        "comment": b"".join(comment_bytes(c) for c in data["comments"]),
    }


def picture_hash(suite, conf_path, data):
    """For a file of one opaque image covering the screen, the SHA-256 of the colour
    indexes that the suite's expected RGBA picture stands for; None when the picture does
    not map back to indexes one to one."""
    parser = configparser.ConfigParser(interpolation=None)
    with open(conf_path, encoding="utf-8") as f:
        parser.read_file(f)
    names = [n.strip() for n in parser["config"].get("frames", "").split(",") if n.strip()]
    images = [f for f in data["frames"] if f["width"] and f["height"]]
    if len(names) != 1 or len(images) != 1 or not parser.has_option(names[0], "pixels"):
        return None
    image = images[0]
    if (image["left"], image["top"], image["width"], image["height"]) != (0, 0, data["width"], data["height"]) \
            or image["transparent_index"] is not None:
        return None
    colors = image["local_colors"] or data["global_colors"]
    if len(set(colors)) != len(colors):
        return None
    index = {bytes.fromhex(c): i for i, c in enumerate(colors)}
    with open(os.path.join(suite, parser[names[0]]["pixels"]), "rb") as f:
        rgba = f.read()
    try:
        indexes = bytes(index[rgba[i:i + 3]] for i in range(0, len(rgba), 4))
    except KeyError:
        return "a colour of the expected picture is not in the colour map"
    return hashlib.sha256(indexes).hexdigest()


def check(suite, name, cli, ref):
    want, force = conf_summary(os.path.join(suite, f"{name}.conf"))
    gif = os.path.join(suite, f"{name}.gif")
    ours = run_dump([cli, "dump"], gif)
    theirs = run_dump([ref], gif)
    expected = dict(EXPECTED.get(name, {}))
    expected.pop("reason", None)
    giflib_paths = set(expected.pop("giflib", []))

    failures = []
    if "error" in expected:
        want = {"error": expected["error"]}
    else:
        want = {**want, **expected}
    if ours.ok:
        got = summarize(ours.data, force)
        # Delays the suite leaves open are not compared.
        if len(got["delays"]) == len(want.get("delays", [])):
            got["delays"] = [g if w is not None else None for g, w in zip(got["delays"], want["delays"])]
    elif want.get("frames") == 0:
        got = want  # refusing a broken file is what the suite expects
    else:
        got = {"error": ours.error}
    if ("error" in got) != ("error" in want):
        failures.append(f"read as {short(got)}, expected {short(want, 400)}")
    else:
        failures += [f"read as {d}" for d in differences(got, want, "summary")]

    # The suite's own picture, where it maps back to indexes: this covers files that
    # giflib refuses.
    if ours.ok and "error" not in want:
        wanted = picture_hash(suite, os.path.join(suite, f"{name}.conf"), ours.data)
        got_hash = [f for f in ours.data["frames"] if f["width"] and f["height"]][0]["pixels_sha256"] \
            if wanted else None
        if wanted and wanted != got_hash:
            failures.append(f"pixels differ from the suite's picture ({wanted})")

    # What reads can be written: the copy reads back as the same document, and giflib
    # reads it wherever it read the file.
    if ours.ok:
        with tempfile.TemporaryDirectory() as workdir:
            copy = os.path.join(workdir, "copy.gif")
            proc = subprocess.run([cli, "copy", gif, copy], capture_output=True, timeout=60)
            if proc.returncode != 0:
                failures.append(f"copy failed: {proc.stderr.decode(errors='replace').strip()}")
            else:
                back = run_dump([cli, "dump"], copy)
                if not back.ok:
                    failures.append(f"the copy does not read: {back.error}")
                else:
                    failures += [f"the copy reads as {d}" for d in
                                 differences(without(back.data, "warnings"), without(ours.data, "warnings"), "copy")]
                if theirs.ok and not run_dump([ref], copy).ok:
                    failures.append("giflib reads the file but not its copy")

    if ours.ok and theirs.ok:
        diff = differences(without(ours.data, "warnings"), without(theirs.data, "warnings"), "dump", limit=50)
        paths = {d.split(":")[0] for d in diff}
        failures += [f"differs from giflib: {d}" for d in diff if d.split(":")[0] not in giflib_paths]
        failures += [f"expected to differ from giflib at {p}, but does not" for p in sorted(giflib_paths - paths)]
    elif giflib_paths:
        failures.append("expected a comparison with giflib, but one of the readers failed")
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--suite", required=True)
    parser.add_argument("--cli")
    parser.add_argument("--ref")
    parser.add_argument("cases", nargs="*")
    args = parser.parse_args()
    tests = os.path.join(args.suite, "TESTS")
    if not os.path.exists(tests):
        print(f"no GIF test suite at {args.suite}")
        return SKIP
    if not os.access(args.cli or "", os.X_OK):
        print(f"no reelcraft-cli at {args.cli}")
        return SKIP
    with open(tests) as f:
        names = args.cases or [line.strip() for line in f if line.strip()]

    failed = 0
    for name in names:
        failures = check(args.suite, name, args.cli, args.ref)
        if failures:
            failed += 1
            print(f"FAIL {name}")
            for line in failures:
                print(f"  {line}")
        else:
            print(f"ok   {name}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
