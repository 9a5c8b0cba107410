fn arrayLength(a : f32) -> f32 {
  return a;
}

@group(0) @binding(0) var<storage, read_write> buf : array<u32>;

@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) i : u32) {
  buf[i] = u32(arrayLength(2.0));
}
