enable quorvane_experimental_full_ptr_parameters;

@group(0) @binding(0) var<storage, read_write> buf : array<u32, 4>;

fn store(p : ptr<storage, array<u32, 4>, read_write>, i : u32) {
  (*p)[i] = 1u;
}

@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) i : u32) {
  store(&buf, i);
}
