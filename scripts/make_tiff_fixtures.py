#!/usr/bin/env python3
"""Writes the small TIFF fixtures of the format tests.

mh_16x4.tif: a Modified Huffman (TIFF compression 2) page of 16 x 4 pixels,
assembled code by code from the run-length code tables of the fax
recommendation, so that it does not depend on the coder under test.
Rows: white 16 | black 16 | white 4, black 8, white 4 | black 1, white 15.
"""
import struct
import sys
from pathlib import Path

WHITE = {0: "00110101", 4: "1011", 15: "110101", 16: "101010"}
BLACK = {1: "010", 8: "000101", 16: "0000010111"}


def row(runs):
    bits = ""
    for i, n in enumerate(runs):
        bits += (WHITE if i % 2 == 0 else BLACK)[n]
    return bits + "0" * (-len(bits) % 8)  # every row starts on a byte


def to_bytes(bits):
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def tiff(width, height, compression, photometric, strip):
    entries = [
        (256, 4, 1, width), (257, 4, 1, height), (258, 3, 1, 1), (259, 3, 1, compression),
        (262, 3, 1, photometric), (273, 4, 1, 0), (277, 3, 1, 1), (278, 4, 1, height),
        (279, 4, 1, len(strip)),
    ]
    ifd = 8
    data = ifd + 2 + 12 * len(entries) + 4
    out = bytearray(b"II" + struct.pack("<HI", 42, ifd))
    out += struct.pack("<H", len(entries))
    for tag, typ, count, value in entries:
        if tag == 273:
            value = data
        if typ == 3:
            out += struct.pack("<HHIHH", tag, typ, count, value, 0)
        else:
            out += struct.pack("<HHII", tag, typ, count, value)
    out += struct.pack("<I", 0)
    return bytes(out) + strip


def main():
    target = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent.parent / "tests/formats/data")
    target.mkdir(parents=True, exist_ok=True)
    strip = to_bytes(row([16]) + row([0, 16]) + row([4, 8, 4]) + row([0, 1, 15]))
    (target / "mh_16x4.tif").write_bytes(tiff(16, 4, 2, 0, strip))


if __name__ == "__main__":
    main()
