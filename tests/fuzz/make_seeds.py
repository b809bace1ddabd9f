#!/usr/bin/env python3
"""Writes the fuzzer's seed files into tests/fuzz/seeds (run from anywhere)."""
import os
import struct

SEEDS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds")


def header(width, height, factor=1, magic=0x03F8707D, version=1, num_samples=64.0, reserved=0, data_size=None):
    if data_size is None:
        data_size = width * height * 12
    fields = struct.pack("<IidIIIIi", magic, version, num_samples, width, height, factor, reserved, data_size)
    return fields + bytes(5040 - len(fields))


def pixels(count):
    values = [0.0, 0.5, 1.0, 2.0, 1e-3, 7.25, float("inf"), float("nan"), -1.0, 3e-39, 65504.0, 0.1]
    return b"".join(struct.pack("<3f", *(values[(3 * k + c) % len(values)] for c in range(3))) for k in range(count))


def main():
    os.makedirs(SEEDS, exist_ok=True)
    valid = header(2, 2, factor=2) + pixels(4)
    seeds = {
        "valid_2x2.omi": valid,
        "valid_3x1_trailing.omi": header(3, 1) + pixels(3) + b"\xab" * 16,
        "empty_picture.omi": header(0, 7),
        "truncated_2x2.omi": valid[:-5],
        "short_header.omi": valid[:40],
        "bad_magic.omi": b"\x03\xf8\x70\x7d" + valid[4:],
    }
    for name, data in seeds.items():
        with open(os.path.join(SEEDS, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
