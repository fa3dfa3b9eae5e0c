#pragma once
// Measures text the way the renderer draws it. The desktop implementation finds the system faces
// through fontconfig and renders with SDL_ttf.
#include <memory>
#include <string>
#include <vector>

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
  // Height in content units of one line of any text at `size`: what measure() gives a text that
  // is one line.
  virtual float lineHeight(const Font& font, float size) = 0;

  // One copy of each face's description, shared by the many texts drawn in it (a face's file
  // path is long, and a list may hold hundreds of thousands of texts).
  std::shared_ptr<const Font> shared(const Font& font) {
    for (const auto& f : shared_)
      if (*f == font) return f;
    return shared_.emplace_back(std::make_shared<const Font>(font));
  }

 private:
  std::vector<std::shared_ptr<const Font>> shared_;
};

}  // namespace drn
