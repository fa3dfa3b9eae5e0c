#include "platform/text/sdl_fonts.h"

#include <cmath>
#include <stdexcept>

#include "platform/text/system_fonts.h"

namespace drn {

SdlFonts::SdlFonts(float scale) : scale_(scale) {
  if (TTF_Init() != 0) throw std::runtime_error(std::string("SDL_ttf: ") + TTF_GetError());
}

SdlFonts::~SdlFonts() {
  for (auto& [key, f] : faces_) TTF_CloseFont(f);
  TTF_Quit();
}

int SdlFonts::pixelSize(float size) const {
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
  return font.file;
}

TTF_Font* SdlFonts::face(const Font& font, float size) {
  const std::string& path = pathOf(font);
  int px = pixelSize(size);
  auto key = std::make_pair(path, px);
  if (auto it = faces_.find(key); it != faces_.end()) return it->second;
  TTF_Font* f = TTF_OpenFont(path.c_str(), px);
  if (!f) throw std::runtime_error("cannot open font " + path + ": " + TTF_GetError());
  faces_.emplace(key, f);
  return f;
}

bool SdlFonts::needsWrapping(const std::string& text, float wrapWidth) {
  return wrapWidth > 0 ||
         std::string_view(text).substr(0, kMaxLaidOutBytes).find('\n') != std::string::npos;
}

bool SdlFonts::singleLine(const std::string& text, float wrapWidth) {
  return !needsWrapping(text, wrapWidth);
}

std::string SdlFonts::laidOut(const std::string& text) {
  if (text.size() <= kMaxLaidOutBytes) return text;
  size_t end = kMaxLaidOutBytes;
  // Back to the first byte of a character (UTF-8 continuation bytes are 10xxxxxx).
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

namespace {

// The byte where the character after the first `count` characters starts.
size_t byteOfCharacter(const std::string& text, size_t from, int count) {
  size_t i = from;
  for (int n = 0; n < count && i < text.size(); ++n) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

}  // namespace

Uint32 SdlFonts::wrapPixels(float wrapWidth) const {
  if (wrapWidth <= 0) return 0;
  return static_cast<Uint32>(std::max(1.f, std::floor(wrapWidth * scale_)));
}

TextSize SdlFonts::measure(const Font& font, float size, const std::string& whole,
                           float wrapWidth) {
  const std::string text = laidOut(whole);
  TTF_Font* f = face(font, size);
  if (text.empty()) return {0, TTF_FontHeight(f) / scale_};
  if (!needsWrapping(text, wrapWidth)) {
    int w = 0, h = 0;
    TTF_SizeUTF8(f, text.c_str(), &w, &h);
    return {w / scale_, TTF_FontHeight(f) / scale_};
  }
  // The wrapped layout is whatever SDL_ttf draws: measure the surface it makes.
  SurfacePtr s(TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), SDL_Color{255, 255, 255, 255},
                                              wrapPixels(wrapWidth)));
  if (!s) return {0, TTF_FontHeight(f) / scale_};
  return {s->w / scale_, s->h / scale_};
}

SurfacePtr SdlFonts::render(const Font& font, float size, const std::string& whole, float wrapWidth,
                            Align align) {
  if (whole.empty()) return nullptr;
  const std::string text = laidOut(whole);
  TTF_Font* f = face(font, size);
  const SDL_Color white{255, 255, 255, 255};
  if (!needsWrapping(text, wrapWidth))
    return SurfacePtr(TTF_RenderUTF8_Blended(f, text.c_str(), white));
  TTF_SetFontWrappedAlign(f, align == Align::Center  ? TTF_WRAPPED_ALIGN_CENTER
                             : align == Align::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                     : TTF_WRAPPED_ALIGN_LEFT);
  return SurfacePtr(TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), white, wrapPixels(wrapWidth)));
}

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
  if (TTF_MeasureUTF8(f, rest.c_str(), std::max(1, toPx - before), &inside, &taken) != 0)
    taken = static_cast<int>(rest.size());
  const size_t end = byteOfCharacter(rest, 0, taken + 1);
  const std::string span = rest.substr(0, end);
  if (span.empty()) return nullptr;
  *offsetPx = before;
  return SurfacePtr(TTF_RenderUTF8_Blended(f, span.c_str(), SDL_Color{255, 255, 255, 255}));
}

}  // namespace drn
