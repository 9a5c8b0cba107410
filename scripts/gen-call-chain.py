#!/usr/bin/env python3
"""Writes a WGSL module whose functions form one call chain: f0 does the work, each fK calls
f(K-1), and a compute entry point calls the last. A stress input for the call graph: the lists of
functions called and variables referenced transitively must not cost the square of the length.

Usage: scripts/gen-call-chain.py N [--globals] > chain.wgsl
  --globals  each function also writes its own module-scope variable, so that the transitively
             referenced variables grow along the chain too
Measure, for example, with
  /usr/bin/time -v build-release/vesk-cyclet --format none --loop-count 1 chain.wgsl
"""
import sys


def main():
    args = sys.argv[1:]
    if not args or not args[0].isdigit():
        print(__doc__, file=sys.stderr)
        return 1
    n = int(args[0])
    with_globals = "--globals" in args[1:]
    out = []
    if with_globals:
        for k in range(n):
            out.append(f"var<private> v{k} : i32;")
    for k in range(n):
        body = "v%d = %d; " % (k, k) if with_globals else ""
        call = "return 1;" if k == 0 else f"return g{k - 1}() + 1;"
        out.append(f"fn g{k}() -> i32 {{ {body}{call} }}")
    out.append("@group(0) @binding(0) var<storage, read_write> result : i32;")
    out.append("@compute @workgroup_size(1) fn main() { result = g%d(); }" % (n - 1))
    sys.stdout.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
