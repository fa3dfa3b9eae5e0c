#pragma once
// What the renderer keeps in a picture's or a text's `rendererData` slot.
#include <memory>

#include "platform/pixels/sdl_handles.h"
#include "platform/residency/residency.h"

namespace drn {

struct PictureEntry final : ResidentEntry {
  bool requested = false;                // a decode is in flight (pictures from files)
  size_t requestedBytes = 0;             // what that decode may bring at most
  std::shared_ptr<SDL_Surface> decoded;  // decoded pixels, made a texture when first drawn
  std::unique_ptr<TextureRef> texture;
  bool opaque = false;  // every pixel of the decode is opaque (see decodePicture)
  bool shown = false;   // in view at the last frame, or asked for as shown by the next one
  bool hasPixels() const { return decoded || texture; }
  void dropPixels() override {
    decoded.reset();
    texture.reset();
  }
};

struct TextEntry final : ResidentEntry {
  int revision = -1;
  int pixelSize = 0;
  int width = 0, height = 0;  // of the rendered surface, in pixels
  // A line too long to render whole holds only a span of it: pixels [spanFrom, spanTo) of the
  // line, the surface starting at spanOffset. Of laid-out lines, spanOffset is where their surface
  // starts from the box's left edge.
  bool span = false;
  int spanFrom = 0, spanTo = 0, spanOffset = 0;
  std::unique_ptr<TextureRef> texture;
  void dropPixels() override {
    texture.reset();
    revision = -1;
  }
};

// The entry of type `Entry` in a slot, made on first use.
template <class Entry>
Entry& entryIn(std::shared_ptr<void>& slot) {
  if (!slot) slot = std::make_shared<Entry>();
  return *static_cast<Entry*>(slot.get());
}

}  // namespace drn
