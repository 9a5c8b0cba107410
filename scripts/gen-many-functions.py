#!/usr/bin/env python3
"""Writes a WGSL module of N small functions, each with a loop, a branch and a builtin call, all
called in turn from one compute entry point. A stress input for per-function costs: the time and
memory of every stage must grow linearly with N.

Usage: scripts/gen-many-functions.py N [--call-every M] > many.wgsl
  --call-every M  the entry point calls only every M-th function (the others are left unused)
Measure, for example, with
  /usr/bin/time -v build-release/vesk-cyclet --format spirv --loop-count 1 many.wgsl
"""
import sys


def main():
    args = sys.argv[1:]
    if not args or not args[0].isdigit():
        print(__doc__, file=sys.stderr)
        return 1
    n = int(args[0])
    every = 1
    if "--call-every" in args[1:]:
        every = int(args[args.index("--call-every") + 1])
    out = ["@group(0) @binding(0) var<storage, read_write> buf : array<f32>;"]
    for k in range(n):
        out.append(
            f"fn fun_{k}(a : f32, b : vec4<f32>) -> f32 {{ var s = a * {k}.0 + b.x; "
            "for (var k = 0; k < 4; k++) { s = s + b[k] * f32(k); } "
            "if (s > 10.0) { return s - 1.0; } else { return max(s, b.w); } }")
    out.append("@compute @workgroup_size(1)")
    out.append("fn main(@builtin(global_invocation_id) id : vec3<u32>) {")
    out.append("  var t = 0.0;")
    for k in range(0, n, every):
        out.append(f"  t = t + fun_{k}(t, vec4<f32>(1.0, 2.0, 3.0, 4.0));")
    out.append("  buf[id.x] = t;")
    out.append("}")
    sys.stdout.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
