// Places a screen quad: positions in client pixels around the centre, through world, view and
// projection, row vectors; the texture position passes through.

cbuffer Matrices : register(b0) {
  float4x4 world;
  float4x4 view;
  float4x4 projection;
};

struct Vertex {
  float3 position : POSITION;
  float2 uv : TEXCOORD0;
};

struct Pixel {
  float4 position : SV_POSITION;
  float2 uv : TEXCOORD0;
};

Pixel main(Vertex input) {
  Pixel output;
  output.position = mul(mul(mul(float4(input.position, 1.0f), world), view), projection);
  output.uv = input.uv;
  return output;
}
