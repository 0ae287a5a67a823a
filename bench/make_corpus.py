#!/usr/bin/python3
"""Generates the benchmark corpus once: about 300 MB of many small text files
in a deep tree, 4000 tiny files, and some large binaries (half incompressible).

    bench/make_corpus.py DIR
A finished corpus carries a stamp file and is reused."""
import os
import random
import sys

STAMP = ".complete-v2"


def main():
    root = sys.argv[1]
    if os.path.exists(os.path.join(root, STAMP)):
        return
    rng = random.Random(20241)
    words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 10)))
             for _ in range(5000)]
    text = " ".join(rng.choice(words) for _ in range(400000)).encode()
    for i in range(6000):  # about 150 MB of text in a tree seven levels deep
        depth = [f"d{(i >> s) % 4}" for s in range(0, 14, 2)]
        folder = os.path.join(root, "text", *depth)
        os.makedirs(folder, exist_ok=True)
        start = rng.randrange(0, len(text) - 50000)
        with open(os.path.join(folder, f"file{i}.txt"), "wb") as f:
            f.write(text[start:start + rng.randint(1000, 49000)])
    for i in range(4000):  # small notes, so that the tree holds over 10 000 files
        folder = os.path.join(root, "notes", f"n{i % 40}")
        os.makedirs(folder, exist_ok=True)
        start = rng.randrange(0, len(text) - 2000)
        with open(os.path.join(folder, f"note{i}.txt"), "wb") as f:
            f.write(text[start:start + rng.randint(50, 1500)])
    os.makedirs(os.path.join(root, "binary"), exist_ok=True)
    for i in range(4):  # 150 MB of binaries, half of them incompressible
        with open(os.path.join(root, "binary", f"blob{i}.bin"), "wb") as f:
            block = bytes(rng.randrange(16) for _ in range(1 << 20))
            for _ in range(37):
                f.write(block if i % 2 else os.urandom(1 << 20))
    open(os.path.join(root, STAMP), "w").close()


if __name__ == "__main__":
    main()
