/*
 * Measures text and draws it in white through two caches of open SDL_ttf faces, both keyed by file
 * path and pixel size. Unhinted layout faces, opened at a fixed scale, decide line breaks and
 * positions; hinted faces, opened at the device scale, supply the glyphs. Measuring and drawing
 * wrapped text share `layout`, so both see the same lines. Text is cut to the byte limit before it
 * is measured or drawn. The faces stay open until the destructor, and callers of the face lookups
 * only borrow them.
 */
#include "platform/text/sdl_fonts.h"

#include <cmath>
#include <stdexcept>

#include "platform/text/system_fonts.h"

namespace drn {

SdlFonts::SdlFonts(float scale) : scale_(scale) {
  // When this throws, the destructor does not run, so TTF_Quit is called only after a TTF_Init
  // that succeeded.
  if (TTF_Init() != 0) throw std::runtime_error(std::string("SDL_ttf: ") + TTF_GetError());
}

SdlFonts::~SdlFonts() {
  // Faces must be closed while SDL_ttf is still initialised, hence before TTF_Quit.
  for (auto& [key, f] : faces_) TTF_CloseFont(f);
  for (auto& [key, f] : layoutFaces_) TTF_CloseFont(f);
  TTF_Quit();
}

int SdlFonts::pixelSize(float size) const {
  // Size 15 at scale 1.5 is 22.5 and rounds to 23. The floor of 1 keeps a tiny size from asking
  // for a face of 0 pixels.
  return std::max(1, static_cast<int>(std::lround(size * scale_)));
}

const std::string& SdlFonts::pathOf(const Font& font) {
  switch (font.kind) {
    case Font::Kind::System:
      if (systemPath_.empty()) systemPath_ = findSystemFont("sans-serif");
      return systemPath_;
    case Font::Kind::SystemBold:
      if (systemBoldPath_.empty()) systemBoldPath_ = findSystemFont("sans-serif:bold");
      return systemBoldPath_;
    case Font::Kind::File:
      break;
  }
  // This reference points into the caller's `font`, so it lasts only as long as that object; the
  // caches copy the path into their keys.
  return font.file;
}

TTF_Font* SdlFonts::open(const std::string& path, int px, bool hinted) {
  TTF_Font* f = TTF_OpenFont(path.c_str(), px);
  if (!f) throw std::runtime_error("cannot open font " + path + ": " + TTF_GetError());
  // Hinting fits each glyph to the pixel grid, which makes advances a matter of the pixel size.
  if (!hinted) TTF_SetFontHinting(f, TTF_HINTING_NONE);
  return f;
}

TTF_Font* SdlFonts::face(const Font& font, float size) {
  const std::string& path = pathOf(font);
  int px = pixelSize(size);
  auto key = std::make_pair(path, px);
  if (auto it = faces_.find(key); it != faces_.end()) return it->second;
  // `open` throws before anything is inserted, so the cache never holds a null face. After a
  // change of scale the new pixel size is a new key, and faces of the old scale stay cached.
  return faces_.emplace(key, open(path, px, true)).first->second;
}

TTF_Font* SdlFonts::layoutFace(const Font& font, float size) {
  const std::string& path = pathOf(font);
  const int px = std::max(1, static_cast<int>(std::lround(size * kLayoutScale)));
  auto key = std::make_pair(path, px);
  if (auto it = layoutFaces_.find(key); it != layoutFaces_.end()) return it->second;
  return layoutFaces_.emplace(key, open(path, px, false)).first->second;
}

bool SdlFonts::needsWrapping(const std::string& text, float wrapWidth) {
  // A newline beyond the byte limit does not count, as `laidOut` cuts it away before drawing.
  return wrapWidth > 0 ||
         std::string_view(text).substr(0, kMaxLaidOutBytes).find('\n') != std::string::npos;
}

bool SdlFonts::singleLine(const std::string& text, float wrapWidth) {
  return !needsWrapping(text, wrapWidth);
}

std::string SdlFonts::laidOut(const std::string& text) {
  if (text.size() <= kMaxLaidOutBytes) return text;
  // `text[end]` is the first byte left out. If a three-byte character fills bytes 2047 to 2049,
  // byte 2048 is a continuation byte, so the cut moves back to 2047 and the whole character goes.
  size_t end = kMaxLaidOutBytes;
  // Back to the first byte of a character (UTF-8 continuation bytes are 10xxxxxx).
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

namespace {

// The byte where the character after the first `count` characters starts.
size_t byteOfCharacter(const std::string& text, size_t from, int count) {
  size_t i = from;
  // A count larger than the characters left stops at the end of the text, which `renderSpan`
  // relies on.
  for (int n = 0; n < count && i < text.size(); ++n) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

}  // namespace

SdlFonts::Layout SdlFonts::layout(const Font& font, float size, const std::string& text,
                                  float wrapWidth) {
  TTF_Font* f = layoutFace(font, size);
  Layout l;
  l.lines = breakLines(text, wrapWidth, [&](std::string_view line) {
    if (line.empty()) return 0.f;
    int w = 0, h = 0;
    // The view is copied into a string because SDL_ttf needs a terminating zero, which a slice of
    // the text lacks.
    TTF_SizeUTF8(f, std::string(line).c_str(), &w, &h);
    return static_cast<float>(w) / kLayoutScale;
  });
  for (const TextLine& line : l.lines) l.width = std::max(l.width, line.width);
  // `breakLines` returns at least one line, so the size minus one below cannot wrap around. Three
  // lines with a skip of 20 and a face height of 18 come to 58.
  l.lineSkip = static_cast<float>(TTF_FontLineSkip(f)) / kLayoutScale;
  // As SDL_ttf stacks lines: a line skip between them, the last one a whole line high.
  l.height = static_cast<float>(l.lines.size() - 1) * l.lineSkip +
             static_cast<float>(TTF_FontHeight(f)) / kLayoutScale;
  return l;
}

std::string SdlFonts::measureKey(const std::string& path, float size, float wrapWidth,
                                 const std::string& text) {
  std::string key;
  key.reserve(path.size() + 1 + 2 * sizeof(float) + text.size());
  // The zero byte ends the path and the two floats have a fixed length, so different inputs cannot
  // run together into the same key.
  key.append(path).push_back('\0');
  key.append(reinterpret_cast<const char*>(&size), sizeof size);
  key.append(reinterpret_cast<const char*>(&wrapWidth), sizeof wrapWidth);
  key.append(text);
  return key;
}

TextSize SdlFonts::measure(const Font& font, float size, const std::string& whole,
                           float wrapWidth) {
  // Cutting first bounds the length of the text in the key and lets long texts with the same kept
  // part share one entry.
  const std::string text = laidOut(whole);
  std::string key = measureKey(pathOf(font), size, wrapWidth, text);
  if (auto it = measured_.find(key); it != measured_.end()) return it->second;
  const Layout l = layout(font, size, text, wrapWidth);
  // The device scale is not in the key because `layout` does not use it, so entries outlive
  // `setScale`. Sizes are returned by value, so clearing the map leaves no caller with a dangling
  // result.
  if (measured_.size() >= kMaxMeasures) measured_.clear();
  return measured_.emplace(std::move(key), TextSize{l.width, l.height}).first->second;
}

float SdlFonts::lineHeight(const Font& font, float size) {
  return static_cast<float>(TTF_FontHeight(layoutFace(font, size))) / kLayoutScale;
}

SurfacePtr SdlFonts::render(const Font& font, float size, const std::string& whole, float wrapWidth,
                            Align align, int* offsetPx) {
  if (offsetPx) *offsetPx = 0;
  if (whole.empty()) return nullptr;
  const std::string text = laidOut(whole);
  TTF_Font* f = face(font, size);
  const SDL_Color white{255, 255, 255, 255};
  // A single line is drawn as it is: `align` has no effect and the offset stays 0. Its width comes
  // from the hinted face, so it can differ slightly from the measured one.
  if (!needsWrapping(text, wrapWidth))
    return SurfacePtr(TTF_RenderUTF8_Blended(f, text.c_str(), white));
  // Each line drawn at the device's pixel size, put where the layout in content units puts it.
  const Layout l = layout(font, size, text, wrapWidth);
  const float boxWidth = wrapWidth > 0 ? wrapWidth : l.width;
  struct Drawn {
    SurfacePtr surface;
    int x = 0, y = 0;
  };
  std::vector<Drawn> drawn;
  // The surface starts as the box and grows to hold lines that run past it. For a box of 100 units
  // at scale 2, a centred line of 120 has -20 to spare and starts at pixel -20; if it is drawn 240
  // wide, `left` is -20, `right` 220 and the surface 240 wide.
  int left = 0, right = static_cast<int>(std::lround(boxWidth * scale_));
  int bottom = static_cast<int>(std::lround(l.height * scale_));
  for (size_t i = 0; i < l.lines.size(); ++i) {
    const TextLine& line = l.lines[i];
    // An empty line draws nothing but still takes up its row, since `y` comes from the line's
    // index.
    if (line.end <= line.begin) continue;
    SurfacePtr s(
        TTF_RenderUTF8_Blended(f, text.substr(line.begin, line.end - line.begin).c_str(), white));
    if (!s) continue;
    const float spare = boxWidth - line.width;
    const float x = align == Align::Center ? spare / 2 : align == Align::Right ? spare : 0;
    Drawn d{std::move(s), static_cast<int>(std::lround(x * scale_)),
            static_cast<int>(std::lround(static_cast<float>(i) * l.lineSkip * scale_))};
    left = std::min(left, d.x);
    right = std::max(right, d.x + d.surface->w);
    bottom = std::max(bottom, d.y + d.surface->h);
    drawn.push_back(std::move(d));
  }
  if (drawn.empty() || right <= left || bottom <= 0) return nullptr;
  SurfacePtr out(
      SDL_CreateRGBSurfaceWithFormat(0, right - left, bottom, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!out) return nullptr;
  // Transparent white, so the lines' edges blend into white and the tint alone colours them.
  SDL_FillRect(out.get(), nullptr, SDL_MapRGBA(out->format, 255, 255, 255, 0));
  for (Drawn& d : drawn) {
    // Line surfaces can overlap when they are taller than the line skip; blending keeps a lower
    // line's transparent pixels from wiping out the line above.
    SDL_SetSurfaceBlendMode(d.surface.get(), SDL_BLENDMODE_BLEND);
    // Subtracting `left` moves the leftmost drawn position to column 0; `offsetPx` hands the shift
    // back to the caller.
    SDL_Rect to{d.x - left, d.y, d.surface->w, d.surface->h};
    SDL_BlitSurface(d.surface.get(), nullptr, out.get(), &to);
  }
  if (offsetPx) *offsetPx = left;
  return out;
}

// Unlike in `render`, `offsetPx` is required here. With characters 10 pixels wide and a span of
// [35, 62), three are skipped and `before` is 30; three more fit in the remaining 32 pixels and
// one is added, so pixels 30 to 70 are drawn.
SurfacePtr SdlFonts::renderSpan(const Font& font, float size, const std::string& whole, int fromPx,
                                int toPx, int* offsetPx) {
  *offsetPx = 0;
  const std::string text = laidOut(whole);
  if (text.empty()) return nullptr;
  TTF_Font* f = face(font, size);
  // Whole characters before the span are left out; the span ends with the first character that
  // reaches past it.
  int before = 0, skipped = 0;
  if (fromPx > 0 && TTF_MeasureUTF8(f, text.c_str(), fromPx, &before, &skipped) != 0) skipped = 0;
  size_t start = byteOfCharacter(text, 0, skipped);
  if (skipped == 0) before = 0;
  int inside = 0, taken = 0;
  const std::string rest = text.substr(start);
  // The width is kept at 1 or more even when the span ends before `before`. If measuring fails,
  // the byte count stands in for the character count; it is never smaller, so the rest of the text
  // is taken.
  if (TTF_MeasureUTF8(f, rest.c_str(), std::max(1, toPx - before), &inside, &taken) != 0)
    taken = static_cast<int>(rest.size());
  const size_t end = byteOfCharacter(rest, 0, taken + 1);
  const std::string span = rest.substr(0, end);
  // Nothing is left when every character ends before the span begins.
  if (span.empty()) return nullptr;
  *offsetPx = before;
  return SurfacePtr(TTF_RenderUTF8_Blended(f, span.c_str(), SDL_Color{255, 255, 255, 255}));
}

}  // namespace drn
