#!/usr/bin/env python3
"""Writes small Windows bitmaps of every common kind into the folder given
(for bench/compare_runs.sh):
1, 4 and 8 bits with a colour or grey palette, 16, 24 and 32 bits, RLE8."""
import struct
import sys


def bitmap(width, height, bits, palette, rows, compression=0):
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    pixels = b"".join(rows)
    offset = 14 + 40 + len(colours)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(pixels), 2835, 2835,
                       len(palette), 0)
    return header + info + colours + pixels


def packed_rows(width, height, bits, value):
    rows = []
    for y in range(height):
        bitstring = "".join(format(value(x, y), "0%db" % bits) for x in range(width))
        bitstring += "0" * (-len(bitstring) % 32)
        rows.append(int(bitstring, 2).to_bytes(len(bitstring) // 8, "big"))
    return rows


def true_rows(width, height, size, value):
    rows = []
    for y in range(height):
        row = b"".join(value(x, y).to_bytes(size, "little") for x in range(width))
        rows.append(row + b"\0" * (-len(row) % 4))
    return rows


def main(folder):
    w, h = 37, 23
    grey = [(i * 255 // 255,) * 3 for i in range(256)]
    colour = [((i * 37) % 256, (i * 91) % 256, (i * 53) % 256) for i in range(256)]
    files = {
        "p1.bmp": bitmap(w, h, 1, [(0, 0, 0), (255, 255, 255)], packed_rows(w, h, 1, lambda x, y: (x ^ y) & 1)),
        "p4.bmp": bitmap(w, h, 4, colour[:16], packed_rows(w, h, 4, lambda x, y: (x + y) % 16)),
        "g8.bmp": bitmap(w, h, 8, grey, packed_rows(w, h, 8, lambda x, y: (x * 7 + y * 3) % 256)),
        "c8.bmp": bitmap(w, h, 8, colour, packed_rows(w, h, 8, lambda x, y: (x * 5 + y * 11) % 256)),
        "t16.bmp": bitmap(w, h, 16, [], true_rows(w, h, 2, lambda x, y: (x << 10 | y << 5 | (x + y)) & 0x7FFF)),
        "t24.bmp": bitmap(w, h, 24, [], true_rows(w, h, 3, lambda x, y: x * 6 << 16 | y * 11 << 8 | (x * y) % 256)),
        "t32.bmp": bitmap(w, h, 32, [], true_rows(w, h, 4, lambda x, y: 0xFF000000 | x * 6 << 16 | y * 11)),
    }
    # RLE8: each row one run of its own colour, then end of line; end of bitmap.
    runs = b"".join(bytes([w, y * 9 % 256, 0, 0]) for y in range(h)) + b"\0\1"
    files["r8.bmp"] = bitmap(w, h, 8, colour, [runs], compression=1)
    for name, data in files.items():
        with open(f"{folder}/{name}", "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
