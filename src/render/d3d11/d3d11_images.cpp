// Image files of the Direct3D 11 renderer, drawn through a cell's screen quad.

#include "render/d3d11/d3d11_adapter.h"
#include "render/d3d11/d3d11_parts.h"

namespace corvana {

// Loads image files into textures and draws them on quads. LoadImage and ReleaseImage add and
// remove records under the resource lock, and LoadInto fills a record from its path. DrawImage
// looks a record up by its handle under the same lock and binds its view for the pixel shader; a
// record without a view draws nothing.
bool CD3D11Adapter::LoadInto(Image& image) {
  image.view.Reset();
  image.texture.Reset();
  ComPtr<ID3D11Resource> resource;
  if (FAILED(D3DX11CreateTextureFromFileA(device_.Get(), image.path.c_str(), nullptr, nullptr,
                                          resource.Put(), nullptr))) {
    return false;
  }
  ComPtr<ID3D11Texture2D> texture;
  if (FAILED(resource->QueryInterface(IID_PPV_ARGS(texture.Put())))) return false;
  if (FAILED(device_->CreateShaderResourceView(texture.Get(), nullptr, image.view.Put()))) {
    return false;
  }
  // The texture is stored only once the view exists, so a load that fails leaves the record
  // without one.
  image.texture = texture;
  return true;
}

int CD3D11Adapter::LoadImage(const std::string& path, ImageHandle* image) {
  if (!image || path.empty() || !created_) return 0;
  const Guard guard(resourceLock_);
  return images_.Add(path, image, [this](Image& record) { return LoadInto(record); }) ? 1 : 0;
}

void CD3D11Adapter::ReleaseImage(ImageHandle image) {
  const Guard guard(resourceLock_);
  images_.Remove(image);
}

int CD3D11Adapter::DrawImage(CellOptions options, ImageHandle handle, const RECT* /*destination*/) {
  if (!options || !handle || !created_) return 0;
  const Guard guard(resourceLock_);
  const Image* image = images_.Find(handle);
  auto* quad = static_cast<Quad*>(options);
  if (!image || !image->view || !quad->vertices) return 0;
  ClearPending();
  // The image covers the quad, which the display has placed on the cell.
  ID3D11Buffer* const vertices = quad->vertices.Get();
  // Each vertex takes 20 bytes: three position floats and two texture floats.
  const UINT stride = sizeof(QuadVertex);
  const UINT offset = 0;
  context_->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
  context_->IASetIndexBuffer(quad->indices.Get(), DXGI_FORMAT_R32_UINT, 0);
  context_->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  ID3D11ShaderResourceView* const view = image->view.Get();
  context_->PSSetShaderResources(0, 1, &view);
  // The count here is of indices: six make two triangles of the list.
  context_->DrawIndexed(kQuadVertices, 0, 0);
  return 1;
}

}  // namespace corvana
