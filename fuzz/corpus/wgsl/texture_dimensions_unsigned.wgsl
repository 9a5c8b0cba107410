@group(0) @binding(0) var img : texture_storage_2d<rgba8unorm, write>;
@group(0) @binding(1) var tex : texture_2d<f32>;
@group(0) @binding(2) var<storage, read_write> o : array<u32, 4>;
@compute @workgroup_size(1) fn main() {
  let d = textureDimensions(img);
  o[0] = d.x;
  o[1] = textureDimensions(tex).y;
  o[2] = textureDimensions(tex, 1).x;
}
