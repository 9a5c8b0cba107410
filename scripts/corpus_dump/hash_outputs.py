#!/usr/bin/env python3
"""Hashes the outputs that vesk_corpus_dump writes, one line "<hash> <file> <kind>" per output.

  hash_outputs.py DUMP                      prints the hashes of the dump in the file DUMP
  hash_outputs.py --run DUMP_TOOL CORPUS    runs vesk_corpus_dump on CORPUS and prints them
  ... --check EXPECTED                      compares them with the file EXPECTED instead, lists
                                            every output that differs, is missing or is new,
                                            and exits with 1 when any does

The expected file of the pinned-output test is scripts/corpus_dump/expected-hashes.txt; after
an intended change of outputs, `bash scripts/corpus-hashes.sh --pin` writes it anew.
"""
import argparse
import hashlib
import io
import subprocess
import sys


def sections(lines):
    name, buf = None, []
    for line in lines:
        if line.startswith("#### "):
            if name is not None:
                yield name, "".join(buf)
            name, buf = line[5:].rstrip("\n"), []
        elif name is not None:
            buf.append(line)
    if name is not None:
        yield name, "".join(buf)


def hashes(data):
    # Read as a text file is read: universal newlines, undecodable bytes kept as escapes.
    lines = io.TextIOWrapper(io.BytesIO(data), encoding="utf-8", errors="surrogateescape")
    out = []
    for name, body in sections(lines):
        digest = hashlib.sha256(body.encode("utf-8", "surrogateescape")).hexdigest()[:16]
        out.append(f"{digest} {name}")
    return out


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f if line.strip()]


def check(got, expected_path):
    expected = read_lines(expected_path)
    by_name = lambda lines: {line.split(" ", 1)[1]: line.split(" ", 1)[0] for line in lines}
    want, have = by_name(expected), by_name(got)
    problems = []
    for name, digest in want.items():
        if name not in have:
            problems.append(f"missing:  {name}")
        elif have[name] != digest:
            problems.append(f"differs:  {name} (expected {digest}, got {have[name]})")
    for name in have:
        if name not in want:
            problems.append(f"new:      {name}")
    if len(got) != len(have) or len(expected) != len(want):
        problems.append("an output name appears twice")
    if problems:
        print(f"{len(problems)} of {len(want)} pinned outputs differ from {expected_path}:")
        for line in problems:
            print("  " + line)
        print("If the change is intended, run `bash scripts/corpus-hashes.sh --pin` and review "
              "the diff of the expected file.")
        return 1
    print(f"{len(want)} pinned outputs match {expected_path}")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dump", nargs="?", help="a file written by vesk_corpus_dump")
    parser.add_argument("--run", nargs=2, metavar=("DUMP_TOOL", "CORPUS"))
    parser.add_argument("--check", metavar="EXPECTED")
    args = parser.parse_args()
    if args.run:
        proc = subprocess.run(list(args.run), stdout=subprocess.PIPE)
        if proc.returncode != 0:
            print(f"{args.run[0]} exited with {proc.returncode}", file=sys.stderr)
            return 2
        data = proc.stdout
    elif args.dump:
        with open(args.dump, "rb") as f:
            data = f.read()
    else:
        parser.error("give a dump file or --run")
    got = hashes(data)
    if args.check:
        return check(got, args.check)
    for line in got:
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
