#pragma once
// Measures text the way the renderer draws it. The desktop implementation finds the system faces
// through fontconfig and renders with SDL_ttf.
#include <string>

#include "platform/text/font.h"

namespace drn {

struct TextSize {
  float w = 0, h = 0;
};

class Fonts {
 public:
  virtual ~Fonts() = default;
  // Size in content units of `text` at `size`, in one line (wrapWidth 0) or wrapped to wrapWidth.
  virtual TextSize measure(const Font& font, float size, const std::string& text,
                           float wrapWidth) = 0;
};

}  // namespace drn
