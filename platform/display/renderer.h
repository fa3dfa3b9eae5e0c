#pragma once
// Draws the display tree with SDL's renderer into the current render target, in device pixels.
// Objects whose box misses the visible area or the current clip are skipped. Pictures and texts
// hold pixels only near what is shown (see residency.h): the walk asks for the pictures that come
// within the margins, nearest first, and lets go of those that leave them. The target is expected
// to hold the previous frame: only where this frame's drawing differs from it is drawn again.
// What lies wholly under an opaque picture drawn above it (a tile's placeholder under its picture)
// is not drawn at all, and a one-line text so hidden lets go of its pixels: the frame's pixels
// are the same as when it is drawn.
#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/display/draw_list.h"

#include "platform/display/metrics.h"
#include "platform/display/stage.h"
#include "platform/pixels/sdl_handles.h"
#include "platform/residency/residency.h"
#include "platform/text/sdl_fonts.h"

namespace drn {

struct TextEntry;

class Renderer {
 public:
  // `requestDecode` receives a picture whose pixels are wanted and not held, with the size it is
  // drawn at now in device pixels; its decode ends in decoded().
  using DecodeRequest = std::function<void(Image&, int pixelWidth, int pixelHeight)>;
  // `budget`: the bytes of pixels held near the screen; 0 for four screens' worth.
  Renderer(SDL_Renderer* sdl, SdlFonts& fonts, std::shared_ptr<const bool> rendererAlive,
           DecodeRequest requestDecode, size_t budget);

  // The end of a decode asked for through requestDecode; `pixels` is null when it failed, and
  // `image` null when the picture is gone. Returns whether the next frame may differ for it: not
  // when the picture lay out of view at the last frame (or, placed by none yet, was asked for
  // only as near) and nothing waited on the budget.
  bool decoded(Image* image, size_t requestedBytes, std::shared_ptr<SDL_Surface> pixels);
  // Asks for a picture's pixels now, at its own size on the screen, before any frame has placed
  // it: for a picture that the next frame will show (`onScreen`) or find near, which is asked for
  // only while the budget has room, as the frame would.
  void requestNow(Image& image, const ScreenMetrics& metrics, bool onScreen);
  // Frames drawn while a picture in view was still waiting for its pixels, since the last call.
  int takePlaceholderFrames();
  // Whether the last frame drawn showed every picture in view with its pixels.
  bool lastFrameShowedEveryPicture() const { return !placeholderShown_; }

  const ResidencyLedger& ledger() const { return *ledger_; }
  size_t budget() const;

  void drawTree(Stage& stage, const ScreenMetrics& metrics, SDL_Color background);
  // The next frame is drawn whole: the target no longer holds the last one.
  void redrawAll() { redrawAll_ = true; }
  // The device pixels the last frame drew again; empty when nothing changed.
  SDL_Rect lastRedrawn() const { return lastRedrawn_; }
  // Whether frames pass over what an opaque picture hides, and draw opaque pictures unblended (on
  // by default, where the renderer decides a pixel's coverage by its centre: not in SDL's
  // software renderer, which rounds each rectangle its own way). Off, they draw everything under
  // the picture and blend it, to the same pixels.
  void passOverHidden(bool on);
  // The drawing operations of the last frame, whether or not its damage reached them.
  size_t lastOperations() const { return prints_.size(); }

 private:
  // `shown`: false below an invisible or transparent object, or a container that shows nothing
  // of its children; such objects are only kept near or let go.
  void walk(DisplayObject& o, const Transform& parentToDevice, float parentAlpha,
            const SDL_Rect& clip, bool shown);
  Nearness place(ResidentEntry& entry, const SDL_FRect& box, const SDL_Rect& clip, bool inView);
  void keepPicture(Image& image, const SDL_FRect& box, const SDL_Rect& clip, bool inView);
  void keepText(Text& text, const SDL_FRect& box, const SDL_Rect& clip, bool inView);
  void requestWanted();
  // The pixels a picture is decoded to, drawn in a box of that many device pixels.
  std::pair<int, int> decodeSize(const Image& image, float boxWidth, float boxHeight) const;
  // What a picture decoded at that size holds.
  static size_t decodedBytes(int pixelWidth, int pixelHeight);
  // Whether a decode of `bytes` more keeps what is held and on its way within `limit`.
  bool fitsBudget(size_t bytes, size_t limit) const;
  void request(Image& image, int pixelWidth, int pixelHeight, size_t bytes);
  void drawRectangle(const Rectangle& r, const SDL_FRect& box, float alpha, float scale,
                     const SDL_Rect& clip);
  void drawLine(const Line& line, const Transform& toDevice, float alpha, const SDL_Rect& clip);
  void drawImage(Image& image, const SDL_FRect& box, const Transform& toDevice, float alpha,
                 const SDL_Rect& clip);
  void drawText(Text& text, const SDL_FRect& box, const Transform& toDevice, float alpha,
                const SDL_Rect& clip);
  DrawOp& addTexture(const TextureRef* texture, const SDL_Rect& clip, const SDL_FRect& dest,
                     const Color& fill, float alpha, SDL_RendererFlip flip);
  // Leaves out of this frame what would not show; a one-line text left out lets go of its pixels.
  void dropHidden();
  // Makes the textures of this frame's texts drawn whole on one line, which wait for dropHidden.
  void showTexts();
  // Renders a text whole (not a span of it) into its entry's texture.
  void renderWhole(Text& text, TextEntry& entry, int pixelSize);
  void keepRendered(TextEntry& entry, SurfacePtr surface);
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
  bool passOverHidden_ = true;

  struct Wanted {
    Image* image;
    SDL_FRect box;
    Nearness nearness;
  };
  std::shared_ptr<ResidencyLedger> ledger_ = std::make_shared<ResidencyLedger>();
  size_t budget_;
  size_t requestedBytes_ = 0;  // at most, of the decodes in flight
  uint64_t frame_ = 0;
  std::vector<Wanted> wanted_;  // this frame's pictures near the screen without pixels
  bool placeholderShown_ = false;
  bool waitingOnBudget_ = false;  // the last frame left a picture near the screen unasked
  int placeholderFrames_ = 0;
};

}  // namespace drn
