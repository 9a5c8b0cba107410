// A valid program that the polyfill of workgroupUniformLoad turns into one that the uniformity
// analysis refuses: the writer chains disable the analysis before the polyfill runs.
const SIZE : u32 = 128u;
var<workgroup> arr_i32 : array<i32, SIZE>;
@compute @workgroup_size(4)
fn test_workgroupUniformLoad(@builtin(workgroup_id) workgroup_id : vec3<u32>) {
  let x = &arr_i32[workgroup_id.x];
  let val = workgroupUniformLoad(x);
  if val > 10 { workgroupBarrier(); }
}
