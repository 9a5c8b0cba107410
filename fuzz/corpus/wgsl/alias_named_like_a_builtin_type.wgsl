alias u32 = i32;
@group(0) @binding(0) var<storage, read_write> o : array<i32>;
@group(0) @binding(1) var<storage, read> src : array<i32>;
@compute @workgroup_size(1) fn main() {
  o[0] = countLeadingZeros(src[0]);
  o[1] = countLeadingZeros(src[1]);
  o[2] = countLeadingZeros(src[2]);
  o[3] = u32(-4);
}
