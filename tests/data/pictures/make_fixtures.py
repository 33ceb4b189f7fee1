#!/usr/bin/env python3
"""Writes the committed read fixtures, which no tool here can write.

Metafiles (boxes.wmf, boxes.emf): 48 x 24 pixels at 96 pixels per inch, with
nothing painted except a red square (4,4)-(20,20) and a blue box (24,8)-(44,20),
drawn without outline. What the metafile leaves unpainted must come back as the mask.

Autodesk CEL/PIC and Photoshop variants that no tool writes: each NAME.EXT comes with
NAME.EXT.png holding the expected pixels (a palette PNG when palette and indexes must
survive, tRNS marking transparent pixels).
"""
import struct
import zlib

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


def png(width, height, palette, indexes, transparent=()):
    """An 8-bit palette PNG; `transparent` lists the entries that are see-through."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(indexes[y * width:(y + 1) * width]) for y in range(height))
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0))
    out += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if transparent:
        out += chunk(b"tRNS", bytes(0 if i in transparent else 255 for i in range(max(transparent) + 1)))
    return out + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def cel(width, height, six_bit):
    """Animator CEL/PIC: indexes (x * 7 + y * 13) % 256, a scrambled palette."""
    vga = [((i * 5) % 64, (i * 11 + 3) % 64, 63 - i % 64) for i in range(256)]
    levels = [tuple((v << 2) | (v >> 4) for v in c) for c in vga]
    stored = vga if six_bit else levels
    indexes = [(x * 7 + y * 13) % 256 for y in range(height) for x in range(width)]
    header = struct.pack("<HHHHHBBI16x", 0x9119, width, height, 0, 0, 8, 0, width * height)
    body = header + b"".join(bytes(c) for c in stored) + bytes(indexes)
    return body, png(width, height, levels, indexes)


def psd(width, height, mode, depth, channels, planes, color_data=b"", resources=b""):
    """Uncompressed PSD: planes is a list of per-channel byte strings."""
    out = b"8BPS" + struct.pack(">H6xHIIHH", 1, channels, height, width, depth, mode)
    out += struct.pack(">I", len(color_data)) + color_data
    out += struct.pack(">I", len(resources)) + resources
    out += struct.pack(">I", 0)  # no layers
    return out + struct.pack(">H", 0) + b"".join(planes)


def resource(kind, data):
    return b"8BIM" + struct.pack(">HxxI", kind, len(data)) + data + (b"\0" if len(data) % 2 else b"")


def psd_indexed_transparent():
    """Indexed, 5 colours (resource 0x0416), entry 3 transparent (resource 0x0417)."""
    width, height = 7, 5
    palette = [(200, 10, 10), (10, 200, 10), (10, 10, 200), (0, 0, 0), (250, 250, 0)]
    indexes = [(x + 2 * y) % 5 for y in range(height) for x in range(width)]
    planes = [bytes(palette[i][c] if i < len(palette) else 0 for i in range(256)) for c in range(3)]
    data = psd(width, height, 2, 8, 1, [bytes(indexes)], b"".join(planes),
               resource(0x0416, struct.pack(">H", 5)) + resource(0x0417, struct.pack(">H", 3)))
    return data, png(width, height, palette, indexes, transparent=(3,))


def psd_bitmap():
    """Bitmap mode, 1 bit: set bits are black; 11 pixels wide, so rows are padded."""
    width, height = 11, 3
    bits = [[(x * y + x) % 3 == 0 for x in range(width)] for y in range(height)]
    rows = b""
    for row in bits:
        packed = 0
        for x, bit in enumerate(row):
            packed |= bit << (15 - x)
        rows += struct.pack(">H", packed)
    indexes = [int(b) for row in bits for b in row]
    return psd(width, height, 0, 1, 1, [rows]), png(width, height, [(255, 255, 255), (0, 0, 0)], indexes)


def write(name, data, reference=None):
    open("read/" + name, "wb").write(data)
    if reference:
        open("read/" + name + ".png", "wb").write(reference)


write("boxes.wmf", wmf())
write("boxes.emf", emf())
write("vga.cel", *cel(13, 6, six_bit=True))
write("full_levels.pic", *cel(9, 4, six_bit=False))
write("indexed_transparent.psd", *psd_indexed_transparent())
write("bitmap_mode.pdd", *psd_bitmap())
