struct N { x : u32, z : u32 }
struct C { cnt : atomic<u32>, arr : array<u32, 4>, v : vec4<u32>, n : N, plain : u32 }
@group(0) @binding(0) var<storage, read_write> c : C;
@compute @workgroup_size(1) fn main() {
  _ = atomicAdd(&c.cnt, 3u);
  c.arr[1] = 7u;
  c.v.y = 9u;
  c.n.z = 11u;
  c.plain = c.arr[2] + c.v.x + c.n.x;
  storageBarrier();
}
