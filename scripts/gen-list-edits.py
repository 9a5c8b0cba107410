#!/usr/bin/env python3
"""Writes a WGSL module on which a writer's transforms edit one long list element by element. A
stress input for the list edits of the clone: the time of every stage must grow linearly with N.

Usage: scripts/gen-list-edits.py N [--shape SHAPE] > edits.wgsl
  --shape phonies          (default) one compute entry point whose body holds N phony
                           assignments without side effects, which RemovePhonies removes one
                           statement at a time from a block of N + 2 statements
  --shape uniform-structs  N structures holding a matrix, each the type of a uniform buffer read
                           by one compute entry point; Std140 inserts a fork after each structure
                           in a module of 2N + 2 declarations
  --shape entry-points     N fragment entry points with a location input and output;
                           CanonicalizeEntryPointIO inserts a structure before each of them
Measure, for example, with
  taskset -c 2 /usr/bin/time -f "%e s %M KB" \\
      build-release/vesk-cyclet --format spirv --loop writer --loop-count 1 edits.wgsl
"""
import sys

SHAPES = ("phonies", "uniform-structs", "entry-points")


def phonies(n):
    out = ["@group(0) @binding(0) var<storage, read_write> buf : array<f32>;",
           "@compute @workgroup_size(1)",
           "fn main(@builtin(global_invocation_id) id : vec3<u32>) {",
           "  let t = buf[id.x];"]
    for k in range(n):
        out.append(f"  _ = t * {k}.0;")
    out.append("  buf[id.x] = t + 1.0;")
    out.append("}")
    return out


def uniform_structs(n):
    out = []
    for k in range(n):
        out.append(f"struct S_{k} {{ m : mat3x2<f32>, }}")
        out.append(f"@group(0) @binding({k}) var<uniform> u_{k} : S_{k};")
    out.append("@group(1) @binding(0) var<storage, read_write> buf : array<f32>;")
    out.append("@compute @workgroup_size(1)")
    out.append("fn main() {")
    for k in range(n):
        out.append(f"  buf[{k}] = u_{k}.m[0].x;")
    out.append("}")
    return out


def entry_points(n):
    return [f"@fragment fn frag_{k}(@location(0) c : vec4<f32>) -> @location(0) vec4<f32> "
            f"{{ return c * {k}.0; }}" for k in range(n)]


def main():
    args = sys.argv[1:]
    if not args or not args[0].isdigit():
        print(__doc__, file=sys.stderr)
        return 1
    n = int(args[0])
    shape = "phonies"
    if "--shape" in args[1:]:
        i = args.index("--shape") + 1
        shape = args[i] if i < len(args) else ""
    if shape not in SHAPES:
        print(f"unknown shape '{shape}': one of {', '.join(SHAPES)}", file=sys.stderr)
        return 1
    out = {"phonies": phonies, "uniform-structs": uniform_structs,
           "entry-points": entry_points}[shape](n)
    sys.stdout.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
