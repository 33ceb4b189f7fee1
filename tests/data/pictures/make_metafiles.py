#!/usr/bin/env python3
"""Writes the two metafile fixtures, which no tool here can write.

Both are 48 x 24 pixels at 96 pixels per inch, with nothing painted except a red
square (4,4)-(20,20) and a blue box (24,8)-(44,20), drawn without outline. What
the metafile leaves unpainted must come back as the mask.
"""
import struct

RED, BLUE = 0x0000FF, 0xFF0000  # COLORREF: 0x00BBGGRR
BOXES = [((4, 4, 20, 20), RED), ((24, 8, 44, 20), BLUE)]
WIDTH, HEIGHT = 48, 24


def wmf():
    records = b""

    def record(function, *words):
        nonlocal records
        records += struct.pack("<IH", 3 + len(words), function) + struct.pack("<%dh" % len(words), *words)

    record(0x020B, 0, 0)  # SETWINDOWORG y, x
    record(0x020C, HEIGHT, WIDTH)  # SETWINDOWEXT y, x
    record(0x02FA, 5, 0, 0, 0, 0)  # CREATEPENINDIRECT PS_NULL -> object 0
    record(0x012D, 0)  # SELECTOBJECT 0
    for i, ((l, t, r, b), color) in enumerate(BOXES):
        record(0x02FC, 0, color & 0xFFFF, color >> 16, 0)  # CREATEBRUSHINDIRECT -> object 1
        record(0x012D, 1)
        record(0x041B, b, r, t, l)  # RECTANGLE bottom, right, top, left
        record(0x01F0, 1)  # DELETEOBJECT 1
    record(0x0000)  # EOF
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, (18 + len(records)) // 2, 2, 8, 0)
    placeable = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, WIDTH, HEIGHT, 96, 0)
    checksum = 0
    for (word,) in struct.iter_unpack("<H", placeable):
        checksum ^= word
    return placeable + struct.pack("<H", checksum) + header + records


def emf():
    body = b""
    count = 0

    def record(kind, payload):
        nonlocal body, count
        body += struct.pack("<II", kind, 8 + len(payload)) + payload
        count += 1

    record(38, struct.pack("<IIiiI", 1, 5, 0, 0, 0))  # CREATEPEN PS_NULL as handle 1
    record(37, struct.pack("<I", 1))  # SELECTOBJECT
    for (l, t, r, b), color in BOXES:
        record(39, struct.pack("<IIII", 2, 0, color, 0))  # CREATEBRUSHINDIRECT handle 2
        record(37, struct.pack("<I", 2))
        record(43, struct.pack("<iiii", l, t, r, b))  # RECTANGLE
        record(40, struct.pack("<I", 2))  # DELETEOBJECT
    record(14, struct.pack("<III", 0, 16, 20))  # EOF
    size = 108 + len(body)
    header = struct.pack(
        "<II4i4iIIIIHHIIIiiiiIII",
        1, 108,
        0, 0, WIDTH - 1, HEIGHT - 1,  # bounds, device pixels, inclusive
        0, 0, WIDTH * 2540 // 96, HEIGHT * 2540 // 96,  # frame, 0.01 mm
        0x464D4520, 0x10000, size, count + 2, 3, 0, 0, 0, 0,
        1024, 768, 270, 203,  # reference device: pixels and millimetres (96 dpi)
        0, 0, 0)
    header += struct.pack("<ii", 270000, 203000)  # micrometres
    assert len(header) == 108, len(header)
    return header + body


open("read/boxes.wmf", "wb").write(wmf())
open("read/boxes.emf", "wb").write(emf())
