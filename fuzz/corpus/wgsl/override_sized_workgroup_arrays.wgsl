override n = 16;
var<workgroup> a : array<i32, n>;
var<workgroup> b : array<u32, n * 2>;
@compute @workgroup_size(1) fn main() { a[0] = 1; b[0] = 2u; }
