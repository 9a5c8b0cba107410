#!/usr/bin/env python3
"""Writes a WGSL module of N structures, each with a vec4, a mat2x2, an array of 4 to 8 f32 and an
i32, a storage buffer of eight of each, and a function per structure that builds one, fills its
array in a loop and stores it, all called in turn from one compute entry point. A stress input for
per-type and per-buffer costs: the time and memory of every stage must grow linearly with N
(5800 gives about 2.5 MB).

Usage: scripts/gen-structs-and-arrays.py N > structs.wgsl
Measure, for example, with
  /usr/bin/time -v build-release/vesk-cyclet --format hlsl --loop-count 1 structs.wgsl
"""
import sys


def main():
    args = sys.argv[1:]
    if len(args) != 1 or not args[0].isdigit():
        print(__doc__, file=sys.stderr)
        return 1
    n = int(args[0])
    out = []
    for k in range(n):
        length = 4 + k % 5
        out.append(f"struct S_{k} {{\n  v : vec4<f32>,\n  m : mat2x2<f32>,\n"
                   f"  a : array<f32, {length}>,\n  i : i32,\n}}")
        out.append(f"@group({k // 1000}) @binding({k % 1000}) "
                   f"var<storage, read_write> buf_{k} : array<S_{k}, 8>;")
        out.append(
            f"fn make_{k}(x : f32, at : u32) {{\n"
            f"  var s : S_{k};\n"
            f"  s.v = vec4<f32>(x, x + 1.0, x + 2.0, x + 3.0);\n"
            f"  s.m = mat2x2<f32>(x, 0.0, 0.0, x);\n"
            f"  for (var j = 0u; j < {length}u; j++) {{\n"
            f"    s.a[j] = x * f32(j);\n"
            f"  }}\n"
            f"  s.i = {k};\n"
            f"  buf_{k}[at % 8u] = s;\n"
            f"}}")
    out.append("@compute @workgroup_size(1)")
    out.append("fn main(@builtin(global_invocation_id) id : vec3<u32>) {")
    out.append("  let x = f32(id.x);")
    for k in range(n):
        out.append(f"  make_{k}(x, id.y);")
    out.append("}")
    sys.stdout.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
