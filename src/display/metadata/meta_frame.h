#pragma once

// A list of boxes that a source marks over a channel's picture, each with a colour and a label.
// Once handed to a channel the list is shared and not changed.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace corvana {

struct MetaBox {
  COLORREF colour = 0;
  // In the list's base units.
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  std::string label;
};

struct MetaFrame {
  // Only a valid list is drawn.
  bool valid = false;
  int32_t baseWidth = 0;
  int32_t baseHeight = 0;
  std::vector<MetaBox> boxes;
};

}  // namespace corvana
