#pragma once
// Draws the display tree with SDL's renderer into the current render target, in device pixels.
// Objects whose box misses the visible area or the current clip are skipped; pictures are asked
// for when the walk first meets them, drawn or not, so they are ready when they come into view.
// The target is expected to hold the previous frame: only where this frame's drawing differs
// from it is drawn again.
#include <SDL2/SDL.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/display/draw_list.h"

#include "platform/display/metrics.h"
#include "platform/display/sdl_fonts.h"
#include "platform/display/stage.h"

namespace drn {

class Renderer {
 public:
  // `requestDecode` receives a picture that has not been asked for yet, with the size it is drawn
  // at now in device pixels.
  using DecodeRequest = std::function<void(Image&, int pixelWidth, int pixelHeight)>;
  Renderer(SDL_Renderer* sdl, SdlFonts& fonts, std::shared_ptr<const bool> rendererAlive,
           DecodeRequest requestDecode);

  void drawTree(Stage& stage, const ScreenMetrics& metrics, SDL_Color background);
  // The next frame is drawn whole: the target no longer holds the last one.
  void redrawAll() { redrawAll_ = true; }
  // The device pixels the last frame drew again; empty when nothing changed.
  SDL_Rect lastRedrawn() const { return lastRedrawn_; }

 private:
  void walk(DisplayObject& o, const Transform& parentToDevice, float parentAlpha,
            const SDL_Rect& clip);
  void requestPictures(DisplayObject& o, const Transform& parentToDevice);
  void requestPicture(Image& image, const SDL_FRect& box);
  void drawRectangle(const Rectangle& r, const SDL_FRect& box, float alpha, float scale,
                     const SDL_Rect& clip);
  void drawLine(const Line& line, const Transform& toDevice, float alpha, const SDL_Rect& clip);
  void drawImage(Image& image, const SDL_FRect& box, const Transform& toDevice, float alpha,
                 const SDL_Rect& clip);
  void drawText(Text& text, const SDL_FRect& box, const Transform& toDevice, float alpha,
                const SDL_Rect& clip);
  void addTexture(const TextureRef& texture, const SDL_Rect& clip, const SDL_FRect& dest,
                  const Color& fill, float alpha, SDL_RendererFlip flip);
  void drawOps(const SDL_Rect& area);
  std::unique_ptr<TextureRef> textureFrom(SDL_Surface* surface);
  SDL_Color colorOf(const Color& c, float alpha) const;

  SDL_Renderer* sdl_;
  SdlFonts& fonts_;
  std::shared_ptr<const bool> rendererAlive_;
  DecodeRequest requestDecode_;
  const ScreenMetrics* metrics_ = nullptr;
  std::vector<DrawOp> ops_;      // this frame's, in drawing order
  std::vector<OpPrint> prints_;  // the last frame's
  SDL_Color background_{};
  bool redrawAll_ = true;
  SDL_Rect lastRedrawn_{0, 0, 0, 0};
};

}  // namespace drn
