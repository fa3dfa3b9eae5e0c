#pragma once
// What the renderer keeps in a picture's or a text's `rendererData` slot.
#include <memory>

#include "platform/display/sdl_handles.h"

namespace drn {

struct PictureEntry {
  bool requested = false;                // a decode has been asked for (pictures from files)
  std::shared_ptr<SDL_Surface> decoded;  // decoded pixels, made a texture when first drawn
  std::unique_ptr<TextureRef> texture;
};

struct TextEntry {
  int revision = -1;
  int pixelSize = 0;
  int width = 0, height = 0;  // of the rendered surface, in pixels
  std::unique_ptr<TextureRef> texture;
};

// The entry of type `Entry` in a slot, made on first use.
template <class Entry>
Entry& entryIn(std::shared_ptr<void>& slot) {
  if (!slot) slot = std::make_shared<Entry>();
  return *static_cast<Entry*>(slot.get());
}

}  // namespace drn
