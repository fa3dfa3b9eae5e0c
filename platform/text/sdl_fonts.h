#pragma once
// Text laid out in content units and rendered with SDL_ttf at the device's pixel size. Widths,
// line breaks and where each line sits come from unhinted faces at a fixed layout scale, so they
// are the same on every screen; only the rasterisation follows the pixel size. Event thread only.
#include <SDL2/SDL_ttf.h>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/pixels/sdl_handles.h"
#include "platform/text/fonts.h"
#include "platform/text/line_breaks.h"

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
  float lineHeight(const Font& font, float size) override;

  // A text's lines in content units: where they break and how wide each is; the lines are
  // lineSkip apart and the whole is `height` high.
  struct Layout {
    std::vector<TextLine> lines;
    float width = 0;  // of the widest line
    float lineSkip = 0, height = 0;
  };
  Layout layout(const Font& font, float size, const std::string& laidOutText, float wrapWidth);

  // The text in white (the renderer tints it with the fill) on a transparent surface, one line
  // or wrapped to wrapWidth content units. Null for empty text. Throws when the face is missing.
  // Of laid-out lines, `offsetPx` receives where the surface starts from the text box's left
  // edge, in device pixels (a line wider than its box reaches past it).
  SurfacePtr render(const Font& font, float size, const std::string& text, float wrapWidth,
                    Align align, int* offsetPx = nullptr);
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

  // Pixels per content unit of the faces the layout measures with.
  static constexpr float kLayoutScale = 16;

 private:
  TTF_Font* face(const Font& font, float size);
  TTF_Font* layoutFace(const Font& font, float size);
  static TTF_Font* open(const std::string& path, int px, bool hinted);
  const std::string& pathOf(const Font& font);
  static bool needsWrapping(const std::string& text, float wrapWidth);
  // The key of a measure: the face's file, the size, the wrap width and the laid-out text.
  static std::string measureKey(const std::string& path, float size, float wrapWidth,
                                const std::string& text);

  float scale_;
  std::string systemPath_, systemBoldPath_;
  std::map<std::pair<std::string, int>, TTF_Font*> faces_, layoutFaces_;
  // Sizes measured so far: a list of tiles measures the same texts ("Loading...", its prices)
  // again and again. Emptied when it reaches kMaxMeasures, so a long list of distinct names
  // costs no more than that.
  std::unordered_map<std::string, TextSize> measured_;
  static constexpr size_t kMaxMeasures = 4096;
};

}  // namespace drn
