#!/usr/bin/env python3
"""Draws the three 16-pixel log icons (error, warning, info) into Log_files/.

Standard library only: the PNG chunks are written with zlib and struct.
Run from this folder: python3 make_icons.py
"""
import math
import os
import struct
import zlib

SIZE = 16


def png(pixels):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def blank():
    return [[(0, 0, 0, 0) for _ in range(SIZE)] for _ in range(SIZE)]


def circle(color):
    img = blank()
    for y in range(SIZE):
        for x in range(SIZE):
            d = math.hypot(x + 0.5 - 8, y + 0.5 - 8)
            if d <= 7.5:
                alpha = 255 if d <= 7.0 else int(255 * (7.5 - d) * 2)
                img[y][x] = color + (alpha,)
    return img


def error_icon():
    img = circle((200, 40, 40))
    for i in range(4, 12):
        for x, y in ((i, i), (15 - i, i)):
            img[y][x] = (255, 255, 255, 255)
            if x + 1 < 12:
                img[y][x + 1 if x == i else x - 1] = (255, 255, 255, 255)
    return img


def warning_icon():
    img = blank()
    for y in range(1, 15):
        half = (y - 1) * 7.5 / 13
        for x in range(SIZE):
            if abs(x + 0.5 - 8) <= half + 0.5:
                img[y][x] = (235, 180, 20, 255)
    for y in range(5, 11):
        img[y][7] = img[y][8] = (40, 30, 0, 255)
    img[12][7] = img[12][8] = (40, 30, 0, 255)
    return img


def info_icon():
    img = circle((40, 100, 200))
    img[4][7] = img[4][8] = (255, 255, 255, 255)
    for y in range(7, 13):
        img[y][7] = img[y][8] = (255, 255, 255, 255)
    img[7][6] = (255, 255, 255, 255)
    img[12][6] = img[12][9] = (255, 255, 255, 255)
    return img


if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Log_files")
    os.makedirs(folder, exist_ok=True)
    for name, draw in (("error", error_icon), ("warning", warning_icon), ("info", info_icon)):
        with open(os.path.join(folder, name + ".png"), "wb") as out:
            out.write(png(draw()))
