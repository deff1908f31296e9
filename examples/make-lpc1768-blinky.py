#!/usr/bin/env python3
"""Writes lpc1768-blinky.hex: a small LPC1768 image that blinks P1.18 (the
LED of the common LPC1768 boards), hand-assembled Thumb code with a full
vector table whose checksum word (0x1C) makes the first eight words sum to 0,
the boot ROM's "valid user code" rule (UM10360, ISP chapter). A 5 KiB
brightness table behind the code makes the image reach into flash sector 1,
so a download writes sector 1 and then sector 0.

Run it again after changing it: python3 examples/make-lpc1768-blinky.py
"""
import math
import pathlib
import struct

CODE = 0x100          # reset handler
DEFAULT = 0x140       # every other exception: branch to itself
TABLE = 0x400         # brightness table, 5 KiB
STACK_TOP = 0x10008000
FIO1DIR = 0x2009C020  # FIO1SET = +0x18, FIO1CLR = +0x1C
LED = 1 << 18
DELAY = 1_000_000


def ldr_literal(rt, at, literal):
    base = (at + 4) & ~3
    offset = literal - base
    assert offset % 4 == 0 and 0 <= offset < 1024
    return 0x4800 | rt << 8 | offset // 4


def branch_ne(at, target):
    return 0xD100 | ((target - (at + 4)) >> 1) & 0xFF


def branch(at, target):
    return 0xE000 | ((target - (at + 4)) >> 1) & 0x7FF


def code():
    literals = CODE + 0x20
    lit_dir, lit_led, lit_delay = literals, literals + 4, literals + 8
    words = {}
    at = CODE
    def put(half):
        nonlocal at
        words[at] = half
        at += 2
    put(ldr_literal(0, at, lit_dir))     # r0 = FIO1DIR
    put(ldr_literal(1, at, lit_led))     # r1 = LED bit
    put(0x6001)                          # str r1, [r0]      : output
    loop = at
    put(0x6181)                          # str r1, [r0, #24] : FIO1SET
    put(ldr_literal(3, at, lit_delay))   # r3 = delay
    put(0x3B01)                          # subs r3, #1
    put(branch_ne(at, at - 2))           # bne back
    put(0x61C1)                          # str r1, [r0, #28] : FIO1CLR
    put(ldr_literal(3, at, lit_delay))
    put(0x3B01)
    put(branch_ne(at, at - 2))
    put(branch(at, loop))                # b loop
    blob = bytearray(literals + 12 - CODE)
    for address, half in words.items():
        struct.pack_into("<H", blob, address - CODE, half)
    struct.pack_into("<III", blob, literals - CODE, FIO1DIR, LED, DELAY)
    return bytes(blob)


def image():
    data = bytearray(b"\xff" * (TABLE + 5 * 1024))
    vectors = [STACK_TOP, CODE | 1] + [DEFAULT | 1] * 5 + [0] + [0] * 3 + [DEFAULT | 1] * 2 \
        + [0] + [DEFAULT | 1] * 2 + [DEFAULT | 1] * 35
    vectors[7] = (-sum(vectors[:7])) & 0xFFFFFFFF
    assert sum(vectors[:8]) & 0xFFFFFFFF == 0
    struct.pack_into("<%dI" % len(vectors), data, 0, *vectors)
    blob = code()
    data[CODE:CODE + len(blob)] = blob
    struct.pack_into("<H", data, DEFAULT, 0xE7FE)  # b .
    for i in range(5 * 1024):
        data[TABLE + i] = int(127.5 + 127.5 * math.sin(2 * math.pi * i / 256))
    return bytes(data)


def hex_records(data, start):
    lines = []
    def record(kind, address, payload):
        body = bytes([len(payload), address >> 8 & 0xFF, address & 0xFF, kind]) + payload
        lines.append(":" + body.hex().upper() + "%02X" % (-sum(body) & 0xFF))
    record(4, 0, b"\x00\x00")
    for at in range(0, len(data), 16):
        chunk = data[at:at + 16]
        if chunk != b"\xff" * len(chunk):
            record(0, at, chunk)
    record(5, 0, struct.pack(">I", start))
    record(1, 0, b"")
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    out = pathlib.Path(__file__).with_name("lpc1768-blinky.hex")
    out.write_text(hex_records(image(), CODE | 1))
    print(out)
