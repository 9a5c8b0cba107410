// A triangle in the middle of the view, its colour blended from red, green and blue corners.

struct VertexOutput {
  @builtin(position) position : vec4f,
  @location(0) color : vec3f,
}

@vertex
fn vs_main(@builtin(vertex_index) index : u32) -> VertexOutput {
  let positions = array(vec2f(0.0, 0.5), vec2f(-0.5, -0.5), vec2f(0.5, -0.5));
  let colors = array(vec3f(1.0, 0.0, 0.0), vec3f(0.0, 1.0, 0.0), vec3f(0.0, 0.0, 1.0));
  var out : VertexOutput;
  out.position = vec4f(positions[index], 0.0, 1.0);
  out.color = colors[index];
  return out;
}

@fragment
fn fs_main(@location(0) color : vec3f) -> @location(0) vec4f {
  return vec4f(color, 1.0);
}
