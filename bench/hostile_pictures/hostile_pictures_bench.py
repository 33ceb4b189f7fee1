#!/usr/bin/python3
"""Peak memory of crafted files whose few bytes claim a huge picture or many frames,
each against its bound: a reader may cost what the file's data can really decode to
(a few times the bitmap it makes), never what the header merely claims.

    hostile_pictures_bench.py --cli CLI --avi AVI_READ_PEAK [--keep DIR]

CLI is reelcraft-cli (pictures go through `convert`), AVI_READ_PEAK the reader of this
folder. The files are made here (kept in DIR with --keep). Exits 1 when a peak is
beyond its bound.
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile

TIME = "/usr/bin/time"
SIDE = 16384  # 2^28 pixels: the pictures' pixel budget
MB = 1 << 20


def sgi_shared_rows(path):
    """Run-length SGI, 4 channels, whose row table points every row at the same bytes."""
    w = h = SIDE
    rows = h * 4
    header = struct.pack(">HBBHHHH", 474, 1, 1, 3, w, h, 4).ljust(512, b"\0")
    row = b"\x7f\x00" * ((w + 126) // 127) + b"\0"
    start = 512 + rows * 8
    table = struct.pack(f">{rows}I", *[start] * rows) + struct.pack(f">{rows}I", *[len(row)] * rows)
    open(path, "wb").write(header + table + row)
    return 0  # refused: its data holds one row


def tga_rle(path):
    """Run-length 32-bit TGA: runs of 128 pixels fill the whole budget."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, SIDE, SIDE, 32, 8)
    packet = b"\xff" + bytes([10, 20, 30, 255])
    open(path, "wb").write(header + packet * (SIDE * SIDE // 128))
    return SIDE * SIDE * 3  # a 24-bit bitmap


def tga_short(path):
    """The same header with a tenth of its data: it cannot fill the picture."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, SIDE, SIDE, 32, 8)
    packet = b"\xff" + bytes([10, 20, 30, 255])
    open(path, "wb").write(header + packet * (SIDE * SIDE // 1280))
    return 0


def pcx_rle(path, fraction=1):
    """8-bit PCX: runs of 63 bytes; the 256-colour palette at the end."""
    header = struct.pack("<BBBBHHHHHH", 10, 5, 1, 8, 0, 0, SIDE - 1, SIDE - 1, 72, 72)
    header = header.ljust(65, b"\0") + struct.pack("<BHH", 1, SIDE, 1)
    header = header.ljust(128, b"\0")
    runs = (SIDE * SIDE + 62) // 63 // fraction
    palette = b"\x0c" + bytes(i % 256 for i in range(768))
    open(path, "wb").write(header + b"\xff\x07" * runs + palette)
    return SIDE * SIDE if fraction == 1 else 0


def bmp_rle8(path):
    """RLE8 bitmap: runs of 255 pixels and an end of line per row."""
    per_row = b"\xff\x05" * (SIDE // 255) + bytes([SIDE % 255, 5]) + b"\x00\x00"
    pixels = per_row * SIDE + b"\x00\x01"
    table = bytes(i % 256 for i in range(1024))
    info = struct.pack("<IiiHHIIiiII", 40, SIDE, SIDE, 1, 8, 1, len(pixels), 2835, 2835, 256, 0)
    offset = 14 + len(info) + len(table)
    head = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    open(path, "wb").write(head + info + table + pixels)
    return SIDE * SIDE


def avi_one_frame(path):
    """A one-frame 256 x 256 video whose headers claim 32,767 frames (just within the
    document's pixel budget)."""
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=256x256:rate=10",
                    "-frames:v", "1", "-c:v", "rawvideo", "-pix_fmt", "bgr24", path], check=True)
    data = bytearray(open(path, "rb").read())
    avih = data.index(b"avih") + 8
    struct.pack_into("<I", data, avih + 16, 32767)  # total frames
    strh = data.index(b"strh") + 8
    assert data[strh:strh + 4] == b"vids"
    struct.pack_into("<I", data, strh + 32, 32767)  # the stream's length
    open(path, "wb").write(bytes(data))
    return 256 * 256 * 4  # one frame, true colour and 8-bit


CASES = [
    ("sgi rows sharing data", "shared.rgb", sgi_shared_rows, "cli"),
    ("tga rle 32-bit, full", "full.tga", tga_rle, "cli"),
    ("tga rle, a tenth of data", "short.tga", tga_short, "cli"),
    ("pcx rle 8-bit, full", "full.pcx", pcx_rle, "cli"),
    ("pcx rle, a tenth of data", "short.pcx", lambda p: pcx_rle(p, 10), "cli"),
    ("bmp rle8, full", "full.bmp", bmp_rle8, "cli"),
    ("avi: 1 frame, 32767 claimed", "claims.avi", avi_one_frame, "avi"),
]


def peak(args):
    with tempfile.NamedTemporaryFile() as report:
        run = subprocess.run([TIME, "-o", report.name, "-f", "%e %M"] + args, capture_output=True, text=True)
        seconds, kb = open(report.name).read().split()[-2:]
        return float(seconds), int(kb), (run.stdout + run.stderr).strip().splitlines()[-1:] or [""]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--avi", required=True)
    parser.add_argument("--keep")
    args = parser.parse_args()
    workdir = args.keep or tempfile.mkdtemp()
    os.makedirs(workdir, exist_ok=True)
    out = os.path.join(workdir, "out.gif")
    tool = {"cli": lambda p: [args.cli, "convert", p, out], "avi": lambda p: [args.avi, p]}

    # The program's own cost: a one-pixel picture through the same command.
    base = os.path.join(workdir, "tiny.tga")
    open(base, "wb").write(struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 1, 1, 24, 0) + b"\0\0\0")
    _, base_kb, _ = peak(tool["cli"](base))
    # The video reader's: the decoder libraries and a one-frame 16 x 16 video.
    video = os.path.join(workdir, "tiny.avi")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=16x16:rate=10",
                    "-frames:v", "1", "-c:v", "rawvideo", "-pix_fmt", "bgr24", video], check=True)
    _, video_kb, _ = peak(tool["avi"](video))
    baseline = {"cli": base_kb, "avi": video_kb}
    print(f"baseline: 1-pixel TGA through convert {base_kb / 1024:.0f} MB, "
          f"16 x 16 one-frame video {video_kb / 1024:.0f} MB")
    print("bound: baseline + 4 x (file + the bitmap its data can decode to, 0 when refused))")
    print(f"{'case':30} {'file MB':>8} {'decodes MB':>10} {'peak MB':>8} {'bound MB':>9} {'s':>6}  result")
    failed = False
    for name, file, make, kind in CASES:
        path = os.path.join(workdir, file)
        decoded = make(path)
        size = os.path.getsize(path)
        seconds, kb, last = peak(tool[kind](path))
        bound = baseline[kind] * 1024 + 4 * size + 4 * decoded
        ok = kb * 1024 <= bound
        failed |= not ok
        print(f"{name:30} {size / MB:8.1f} {decoded / MB:10.0f} {kb / 1024:8.0f} {bound / MB:9.0f} "
              f"{seconds:6.1f}  {'ok' if ok else 'OVER'}  {last[0][:60]}")
        if not args.keep:
            os.remove(path)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
