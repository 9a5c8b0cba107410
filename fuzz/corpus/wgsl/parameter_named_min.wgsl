@group(0) @binding(0) var<storage, read_write> buf : array<u32, 4>;

fn store(min : u32) {
  buf[min] = 1u;
}

@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) i : u32) {
  store(i);
}
