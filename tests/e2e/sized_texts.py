"""Texts of a given size that the desktop tests move around, and a
comparison that points at the first difference instead of printing
hundreds of MiB."""

import random

KIB = 1 << 10
MIB = 1 << 20

_NO_NUL = bytes.maketrans(b"\0", b"\1")


def sized_text(size, seed=1):
    """size bytes of every value but NUL, not ending in Ctrl-Z, so that they
    reach the clipboard whole; random, so a misplaced chunk shows."""
    if size == 0:
        return b""
    generator = random.Random(seed)
    pieces = [generator.randbytes(min(MIB, size - start)) for start in range(0, size, MIB)]
    data = bytearray(b"".join(pieces).translate(_NO_NUL))
    if data[-1] == 0x1A:
        data[-1] = 0x41
    return bytes(data)


def first_difference(actual, expected):
    """None when equal, else a short description of where they part."""
    if actual == expected:
        return None
    step = MIB
    offset = 0
    while actual[offset:offset + step] == expected[offset:offset + step]:
        offset += step
    while actual[offset:offset + 1] == expected[offset:offset + 1]:
        offset += 1
    return (f"they part at byte {offset}: {actual[offset:offset + 8]!r} where "
            f"{expected[offset:offset + 8]!r} was expected; lengths {len(actual)} and {len(expected)}")
