#!/usr/bin/env python3
"""Runs a CTest command that reads the shared corpus, or reports the test skipped without it.

  with_corpus.py DIR -- COMMAND [ARG...]

When the directory DIR is missing, COMMAND does not run: the script prints "corpus not found in
DIR" and exits with 77, which the test's SKIP_RETURN_CODE makes CTest count as skipped. With
CI=true in the environment a missing corpus is a failure instead (exit code 1). Otherwise the
script runs COMMAND and exits with its exit code.
"""

import os
import sys

SKIPPED = 77


def main():
    args = sys.argv[1:]
    if len(args) < 3 or args[1] != "--":
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    corpus = os.path.normpath(args[0])
    if not os.path.isdir(corpus):
        if os.environ.get("CI") == "true":
            print(f"corpus not found in {corpus} (with CI=true a missing corpus is a failure)",
                  file=sys.stderr)
            return 1
        print(f"corpus not found in {corpus}: skipped")
        return SKIPPED
    sys.stdout.flush()
    os.execvp(args[2], args[2:])


if __name__ == "__main__":
    sys.exit(main())
