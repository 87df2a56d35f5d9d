#pragma once

// The image files that a renderer has loaded, by the handle that LoadImage gave out. Each record
// keeps its file's path, so that a new device loads every image again through the same call as the
// first time. The renderer's resource lock guards the store.

#include <map>
#include <memory>
#include <string>

#include "render/direct3d.h"

namespace corvana {

// Image is the renderer's own record: an ImageObject with a `path` and its device objects.
template <typename Image>
class ImageStore {
 public:
  // Loads the file at path through load(Image&) and keeps it when that succeeds; handle then holds
  // the new image.
  template <typename Load>
  bool Add(const std::string& path, ImageHandle* handle, Load load) {
    auto image = std::make_unique<Image>();
    image->path = path;
    if (!load(*image)) return false;
    *handle = image.get();
    images_.emplace(*handle, std::move(image));
    return true;
  }

  void Remove(ImageHandle handle) { images_.erase(handle); }
  void Clear() { images_.clear(); }

  Image* Find(ImageHandle handle) const {
    const auto found = images_.find(handle);
    return found == images_.end() ? nullptr : found->second.get();
  }

  template <typename Visit>
  void ForEach(Visit visit) {
    for (auto& [handle, image] : images_) visit(*image);
  }

 private:
  std::map<const ImageObject*, std::unique_ptr<Image>> images_;
};

}  // namespace corvana
