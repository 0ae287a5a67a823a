#!/usr/bin/python3
"""Generates a benchmark corpus once; a finished corpus carries a stamp file
and is reused.

    bench/make_corpus.py DIR [--percent P]
        about 300 MB of many small text files in a deep tree, 4000 tiny files
        and some large binaries (half incompressible); --percent scales the
        counts and sizes down for a quick trial of the benchmark itself.
    bench/make_corpus.py --small-files N DIR
        N files of 0 to 200 random bytes in N/1000 folders, for the run over
        a very large number of files."""
import argparse
import os
import random

STAMP = ".complete-v2"
SMALL_STAMP = ".complete-small-v1"


def make_tree(root, percent):
    # A trial corpus gets its own stamp, so that it never passes for the full one;
    # generating the full one over it later rewrites the same names with the same bytes.
    stamp = STAMP if percent == 100 else f"{STAMP}-{percent}pct"
    if os.path.exists(os.path.join(root, stamp)):
        return

    def scaled(count):
        return max(1, count * percent // 100)

    rng = random.Random(20241)
    words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 10)))
             for _ in range(5000)]
    text = " ".join(rng.choice(words) for _ in range(400000)).encode()
    for i in range(scaled(6000)):  # about 150 MB of text in a tree seven levels deep
        depth = [f"d{(i >> s) % 4}" for s in range(0, 14, 2)]
        folder = os.path.join(root, "text", *depth)
        os.makedirs(folder, exist_ok=True)
        start = rng.randrange(0, len(text) - 50000)
        with open(os.path.join(folder, f"file{i}.txt"), "wb") as f:
            f.write(text[start:start + rng.randint(1000, 49000)])
    for i in range(scaled(4000)):  # small notes, so that the tree holds over 10 000 files
        folder = os.path.join(root, "notes", f"n{i % 40}")
        os.makedirs(folder, exist_ok=True)
        start = rng.randrange(0, len(text) - 2000)
        with open(os.path.join(folder, f"note{i}.txt"), "wb") as f:
            f.write(text[start:start + rng.randint(50, 1500)])
    os.makedirs(os.path.join(root, "binary"), exist_ok=True)
    for i in range(4):  # 150 MB of binaries, half of them incompressible
        with open(os.path.join(root, "binary", f"blob{i}.bin"), "wb") as f:
            block = bytes(rng.randrange(16) for _ in range(1 << 20))
            for _ in range(scaled(37)):
                f.write(block if i % 2 else os.urandom(1 << 20))
    open(os.path.join(root, stamp), "w").close()


def make_small_files(root, count):
    stamp = os.path.join(root, SMALL_STAMP)
    if os.path.exists(stamp):
        return
    rng = random.Random(31337)
    folders = max(1, count // 1000)
    per_folder = -(-count // folders)
    flags = os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_CLOEXEC
    # One folder at a time and plain descriptors: nearly all the time goes to
    # creating the files in the kernel (about 2 minutes per million on ext4).
    for first in range(0, count, per_folder):
        folder = os.path.join(root, f"f{first // per_folder:04d}")
        os.makedirs(folder, exist_ok=True)
        for i in range(first, min(count, first + per_folder)):
            fd = os.open(os.path.join(folder, f"s{i:07d}"), flags, 0o644)
            os.write(fd, rng.randbytes(rng.randint(0, 200)))
            os.close(fd)
    open(stamp, "w").close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("dir")
    parser.add_argument("--percent", type=int, default=100, choices=range(1, 101), metavar="P")
    parser.add_argument("--small-files", type=int, metavar="N")
    args = parser.parse_args()
    if args.small_files is not None:
        make_small_files(args.dir, args.small_files)
    else:
        make_tree(args.dir, args.percent)


if __name__ == "__main__":
    main()
