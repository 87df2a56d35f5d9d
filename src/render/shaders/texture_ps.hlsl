// Shows the image as it is: no colour conversion and no blending.

Texture2D image : register(t0);
SamplerState sampling : register(s0);

struct Pixel {
  float4 position : SV_POSITION;
  float2 uv : TEXCOORD0;
};

float4 main(Pixel input) : SV_TARGET {
  return image.Sample(sampling, input.uv);
}
