#pragma once
// Text measured and rendered with SDL_ttf at the device's pixel size, so a measurement in content
// units matches what the renderer draws. Event thread only.
#include <SDL2/SDL_ttf.h>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "platform/pixels/sdl_handles.h"
#include "platform/text/fonts.h"

namespace drn {

class SdlFonts final : public Fonts {
 public:
  explicit SdlFonts(float scale);
  ~SdlFonts() override;
  SdlFonts(const SdlFonts&) = delete;
  SdlFonts& operator=(const SdlFonts&) = delete;

  // Device pixels per content unit; faces are opened at size * scale.
  void setScale(float scale) { scale_ = scale; }
  float scale() const { return scale_; }
  int pixelSize(float size) const;

  TextSize measure(const Font& font, float size, const std::string& text, float wrapWidth) override;

  // The text in white (the renderer tints it with the fill) on a transparent surface, one line
  // or wrapped to wrapWidth content units. Null for empty text. Throws when the face is missing.
  SurfacePtr render(const Font& font, float size, const std::string& text, float wrapWidth,
                    Align align);
  // Of a one-line text, only the characters that reach into pixels [fromPx, toPx) of its line;
  // `offsetPx` receives where the surface starts on the line.
  SurfacePtr renderSpan(const Font& font, float size, const std::string& text, int fromPx, int toPx,
                        int* offsetPx);
  // Whether the text is laid out in one line (no wrapping, no line break).
  static bool singleLine(const std::string& text, float wrapWidth);

  // Texts are measured and drawn up to this many bytes, the rest left out: far longer than any
  // real name or paragraph, it bounds what one text can cost to lay out.
  static constexpr size_t kMaxLaidOutBytes = 2048;
  // The first kMaxLaidOutBytes of the text, cut between characters.
  static std::string laidOut(const std::string& text);

 private:
  TTF_Font* face(const Font& font, float size);
  const std::string& pathOf(const Font& font);
  // Wrapped rendering width in pixels: 0 wraps only at newlines.
  Uint32 wrapPixels(float wrapWidth) const;
  static bool needsWrapping(const std::string& text, float wrapWidth);

  float scale_;
  std::string systemPath_, systemBoldPath_;
  std::map<std::pair<std::string, int>, TTF_Font*> faces_;
};

}  // namespace drn
