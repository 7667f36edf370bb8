#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The Varrowby developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""Tells whether two drawings of the icon are the same picture.

  same_pixels.py A B   exit 0 when A and B (.png, or .ico holding PNG images) have the same
                       sizes and no colour channel of a pixel differs by more than 1

Qt's anti-aliasing rounds a few edge pixels one step apart on different processors, so the
committed icons are held to the drawing with that tolerance, and to nothing looser.
"""

import struct
import sys
import zlib


def pixels(png):
    """Returns width, height and the rows of an 8-bit RGBA or RGB PNG, unfiltered."""
    if png[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at, data, width, height, channels = 8, b"", 0, 0, 4
    while at < len(png):
        length, kind = struct.unpack(">I4s", png[at:at + 8])
        chunk = png[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", chunk[:10])
            if depth != 8 or colour not in (2, 6) or chunk[12] != 0:
                raise ValueError("not an 8-bit RGB(A) PNG without interlacing")
            channels = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            data += chunk
    raw = zlib.decompress(data)
    stride, rows, previous, at = width * channels, [], bytearray(width * channels), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up, up_left = previous[x], previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                guess = left + up - up_left
                nearest = min((abs(guess - left), 0, left), (abs(guess - up), 1, up),
                              (abs(guess - up_left), 2, up_left))[2]
                line[x] = (line[x] + nearest) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, rows


def images(path):
    """Returns the PNG images of a .png or .ico file."""
    data = open(path, "rb").read()
    if not path.endswith(".ico"):
        return [data]
    count = struct.unpack("<HHH", data[:6])[2]
    found = []
    for i in range(count):
        size, offset = struct.unpack("<II", data[6 + 16 * i + 8:6 + 16 * i + 16])
        found.append(data[offset:offset + size])
    return found


def same(a, b):
    first, second = images(a), images(b)
    if len(first) != len(second):
        return False
    for one, other in zip(first, second):
        w1, h1, rows1 = pixels(one)
        w2, h2, rows2 = pixels(other)
        if (w1, h1) != (w2, h2):
            return False
        for row1, row2 in zip(rows1, rows2):
            if any(abs(x - y) > 1 for x, y in zip(row1, row2)):
                return False
    return True


if __name__ == "__main__":
    sys.exit(0 if same(sys.argv[1], sys.argv[2]) else 1)
