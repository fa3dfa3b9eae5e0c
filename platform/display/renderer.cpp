#include "platform/display/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/display/render_entries.h"
#include "platform/display/shape_geometry.h"

namespace drn {

namespace {

SDL_FRect deviceBox(const Transform& t, float w, float h) {
  Point a = t.apply({0, 0}), b = t.apply({w, h});
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

bool overlaps(const SDL_FRect& box, const SDL_Rect& clip) {
  return box.x < clip.x + clip.w && clip.x < box.x + box.w && box.y < clip.y + clip.h &&
         clip.y < box.y + box.h;
}

SDL_Rect intersect(const SDL_Rect& clip, const SDL_FRect& box) {
  int x0 = std::max(clip.x, static_cast<int>(std::lround(box.x)));
  int y0 = std::max(clip.y, static_cast<int>(std::lround(box.y)));
  int x1 = std::min(clip.x + clip.w, static_cast<int>(std::lround(box.x + box.w)));
  int y1 = std::min(clip.y + clip.h, static_cast<int>(std::lround(box.y + box.h)));
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

Uint8 channel(float v) {
  return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255));
}

SDL_RendererFlip flipOf(const Transform& t) {
  int flip = SDL_FLIP_NONE;
  if (t.sx < 0) flip |= SDL_FLIP_HORIZONTAL;
  if (t.sy < 0) flip |= SDL_FLIP_VERTICAL;
  return static_cast<SDL_RendererFlip>(flip);
}

// Whether the walk may pass over `o` without looking at it: an object with nothing of its own to
// keep (a rectangle, or a picture or text never placed yet) and no children, lying beyond the far
// margin above or below `clip`. Visiting it would find it far and do nothing, so skipping it
// changes nothing but the cost; only its height is read, so a text need not be measured for it.
bool beyondReach(const DisplayObject& o, const Transform& parentToDevice, const SDL_Rect& clip) {
  if (!o.children().empty()) return false;
  switch (o.kind()) {
    case ObjectKind::Rectangle:
      break;
    case ObjectKind::Image:
      if (static_cast<const Image&>(o).rendererData) return false;
      break;
    case ObjectKind::Text:
      if (static_cast<const Text&>(o).rendererData) return false;
      break;
    case ObjectKind::Group:
    case ObjectKind::Line:
      return false;
  }
  const float top =
      parentToDevice.ty + parentToDevice.sy * (o.y() - o.scaleY() * o.anchorY() * o.height());
  const float bottom = top + parentToDevice.sy * o.scaleY() * o.height();
  const float visibleTop = static_cast<float>(clip.y);
  const float visibleBottom = visibleTop + static_cast<float>(std::max(1, clip.h));
  const float away =
      std::max(visibleTop - std::max(top, bottom), std::min(top, bottom) - visibleBottom);
  return away > kFarMargin * static_cast<float>(std::max(1, clip.h));
}

}  // namespace

Renderer::Renderer(SDL_Renderer* sdl, SdlFonts& fonts, std::shared_ptr<const bool> rendererAlive,
                   DecodeRequest requestDecode, size_t budget)
    : sdl_(sdl),
      fonts_(fonts),
      rendererAlive_(std::move(rendererAlive)),
      requestDecode_(std::move(requestDecode)),
      budget_(budget) {
  passOverHidden(true);
}

void Renderer::passOverHidden(bool on) {
  SDL_RendererInfo info;
  if (on && (SDL_GetRendererInfo(sdl_, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE)))
    on = false;
  passOverHidden_ = on;
}

size_t Renderer::budget() const {
  if (budget_ > 0 || !metrics_) return budget_;
  return size_t{4} * 4 * static_cast<size_t>(metrics_->pixelWidth) *
         static_cast<size_t>(metrics_->pixelHeight);
}

int Renderer::takePlaceholderFrames() {
  return std::exchange(placeholderFrames_, 0);
}

void Renderer::drawTree(Stage& stage, const ScreenMetrics& metrics, SDL_Color background) {
  const Stage::DrawWalk walking(stage);
  metrics_ = &metrics;
  const Transform contentToDevice{metrics.scale, metrics.scale, -metrics.originX * metrics.scale,
                                  -metrics.originY * metrics.scale};
  const SDL_Rect screen{0, 0, metrics.pixelWidth, metrics.pixelHeight};
  ops_.clear();
  ++frame_;
  wanted_.clear();
  placeholderShown_ = false;
  walk(stage, contentToDevice, 1, screen, true);
  if (passOverHidden_) dropHidden();
  showTexts();
  requestWanted();
  ledger_->trim(budget() - std::min(budget(), requestedBytes_), frame_);
  placeholderFrames_ += placeholderShown_;

  std::vector<OpPrint> prints;
  prints.reserve(ops_.size());
  for (const DrawOp& op : ops_) prints.push_back(printOf(op));
  const bool sameBackground = background.r == background_.r && background.g == background_.g &&
                              background.b == background_.b && background.a == background_.a;
  std::optional<SDL_Rect> damage;
  if (!redrawAll_ && sameBackground) damage = damageBetween(prints_, prints, screen);
  if (!damage) {
    SDL_RenderSetClipRect(sdl_, nullptr);
    SDL_SetRenderDrawColor(sdl_, background.r, background.g, background.b, 255);
    SDL_RenderClear(sdl_);
    drawOps(screen);
    lastRedrawn_ = screen;
  } else if (damage->w > 0 && damage->h > 0) {
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(sdl_, background.r, background.g, background.b, 255);
    SDL_RenderFillRect(sdl_, &*damage);
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
    drawOps(*damage);
    lastRedrawn_ = *damage;
  } else {
    lastRedrawn_ = {0, 0, 0, 0};
  }
  prints_ = std::move(prints);
  background_ = background;
  redrawAll_ = false;
}

void Renderer::drawOps(const SDL_Rect& area) {
  SDL_Rect current{0, 0, -1, -1};
  for (const DrawOp& op : ops_) {
    const SDL_Rect clip = meet(op.clip, area);
    if (clip.w <= 0 || clip.h <= 0 || !overlaps(op.area, clip)) continue;
    if (clip.x != current.x || clip.y != current.y || clip.w != current.w || clip.h != current.h) {
      SDL_RenderSetClipRect(sdl_, &clip);
      current = clip;
    }
    switch (op.kind) {
      case DrawOp::Kind::Fill:
        SDL_SetRenderDrawColor(sdl_, op.color.r, op.color.g, op.color.b, op.color.a);
        SDL_RenderFillRectF(sdl_, &op.area);
        break;
      case DrawOp::Kind::Mesh:
        SDL_RenderGeometry(sdl_, nullptr, op.mesh.vertices.data(),
                           static_cast<int>(op.mesh.vertices.size()), op.mesh.indices.data(),
                           static_cast<int>(op.mesh.indices.size()));
        break;
      case DrawOp::Kind::Texture:
        SDL_SetTextureColorMod(op.texture, op.color.r, op.color.g, op.color.b);
        SDL_SetTextureAlphaMod(op.texture, op.color.a);
        // Blending opaque pixels gives what they are: unblended, the rasteriser neither reads
        // what is below nor keeps what it binned before under them.
        SDL_SetTextureBlendMode(
            op.texture, op.opaque && passOverHidden_ ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_RenderCopyExF(sdl_, op.texture, nullptr, &op.area, 0, nullptr, op.flip);
        break;
    }
  }
  SDL_RenderSetClipRect(sdl_, nullptr);
}

DrawOp& Renderer::addTexture(const TextureRef* texture, const SDL_Rect& clip, const SDL_FRect& dest,
                             const Color& fill, float alpha, SDL_RendererFlip flip) {
  DrawOp& op = ops_.emplace_back();
  op.kind = DrawOp::Kind::Texture;
  op.clip = clip;
  op.area = dest;
  op.color = {channel(fill.r), channel(fill.g), channel(fill.b), channel(fill.a * alpha)};
  if (texture) {
    op.texture = texture->get();
    op.textureSerial = texture->serial();
  }
  op.flip = flip;
  return op;
}

void Renderer::dropHidden() {
  const std::vector<bool> hidden = hiddenOps(ops_);
  size_t kept = 0;
  for (size_t k = 0; k < ops_.size(); ++k) {
    if (hidden[k]) {
      // Only texts drawn whole on one line wait for this pass: they are made again cheaply
      // should they show, where a laid-out or very long text would be made again every frame.
      if (Text* text = ops_[k].text) {
        auto& entry = entryIn<TextEntry>(text->rendererData);
        if (entry.texture) ledger_->release(entry);
      }
      continue;
    }
    if (kept != k) ops_[kept] = std::move(ops_[k]);
    ++kept;
  }
  ops_.resize(kept);
}

void Renderer::showTexts() {
  bool missing = false;
  for (DrawOp& op : ops_) {
    if (!op.text) continue;
    Text& text = *op.text;
    auto& entry = entryIn<TextEntry>(text.rendererData);
    const int pixelSize = fonts_.pixelSize(text.fontSize());
    if (entry.revision != text.revision() || entry.pixelSize != pixelSize || entry.span)
      renderWhole(text, entry, pixelSize);
    ledger_->drawn(entry, frame_);
    if (entry.texture && entry.texture->get()) {
      op.texture = entry.texture->get();
      op.textureSerial = entry.texture->serial();
    } else {
      missing = true;
    }
  }
  if (missing)
    std::erase_if(ops_,
                  [](const DrawOp& op) { return op.kind == DrawOp::Kind::Texture && !op.texture; });
}

SDL_Color Renderer::colorOf(const Color& c, float alpha) const {
  return {channel(c.r), channel(c.g), channel(c.b), channel(c.a * alpha)};
}

void Renderer::walk(DisplayObject& o, const Transform& parentToDevice, float parentAlpha,
                    const SDL_Rect& clip, bool shown) {
  const Transform toDevice = parentToDevice.then(o.localTransform());
  const float alpha = parentAlpha * o.alpha();
  shown = shown && o.visible() && alpha > 0;
  const SDL_FRect box = deviceBox(toDevice, o.width(), o.height());
  const bool inView = shown && overlaps(box, clip);
  switch (o.kind()) {
    case ObjectKind::Group:
      break;
    case ObjectKind::Rectangle:
      if (inView)
        drawRectangle(static_cast<const Rectangle&>(o), box, alpha, std::abs(toDevice.sx), clip);
      break;
    case ObjectKind::Line:
      if (shown) drawLine(static_cast<const Line&>(o), toDevice, alpha, clip);
      break;
    case ObjectKind::Image: {
      auto& image = static_cast<Image&>(o);
      keepPicture(image, box, clip, inView);
      if (inView) drawImage(image, box, toDevice, alpha, clip);
      break;
    }
    case ObjectKind::Text: {
      auto& text = static_cast<Text&>(o);
      keepText(text, box, clip, inView);
      if (inView) drawText(text, box, toDevice, alpha, clip);
      break;
    }
  }
  if (o.children().empty()) return;
  SDL_Rect childClip = clip;
  if (o.clipsChildren()) {
    const SDL_Rect inside = intersect(clip, box);
    // Nothing of the children shows: they are kept near by the area around the container.
    if (inside.w > 0 && inside.h > 0)
      childClip = inside;
    else
      shown = false;
  }
  // Children may be removed by nothing here (drawing runs no handlers), so a plain walk is safe.
  for (const auto& c : o.children())
    if (!beyondReach(*c, toDevice, childClip)) walk(*c, toDevice, alpha, childClip, shown);
}

Nearness Renderer::place(ResidentEntry& entry, const SDL_FRect& box, const SDL_Rect& clip,
                         bool inView) {
  const float movedX = entry.placed ? box.x - entry.lastX : 0;
  const float movedY = entry.placed ? box.y - entry.lastY : 0;
  entry.placed = true;
  entry.lastX = box.x;
  entry.lastY = box.y;
  Nearness n = nearnessOf(box, clip, movedX, movedY);
  n.onScreen = inView;
  entry.far = n.far && !inView;
  if (entry.far) ledger_->release(entry);
  return n;
}

void Renderer::keepPicture(Image& image, const SDL_FRect& box, const SDL_Rect& clip, bool inView) {
  // Pixels given in memory (a capture, a blur) have no file to come back from: they stay.
  if (image.pixels() || image.state() == Image::State::Failed ||
      image.state() == Image::State::Lost)
    return;
  auto& entry = entryIn<PictureEntry>(image.rendererData);
  const Nearness n = place(entry, box, clip, inView);
  entry.shown = inView;
  if (entry.hasPixels() || entry.requested) {
    if (inView && !entry.hasPixels()) placeholderShown_ = true;
    return;
  }
  if (inView) placeholderShown_ = true;
  if (n.onScreen || n.near) wanted_.push_back({&image, box, n});
}

void Renderer::keepText(Text& text, const SDL_FRect& box, const SDL_Rect& clip, bool inView) {
  place(entryIn<TextEntry>(text.rendererData), box, clip, inView);
}

void Renderer::requestWanted() {
  // What shows is asked for whatever the budget; the rest nearest first, while it fits.
  std::stable_sort(wanted_.begin(), wanted_.end(), [](const Wanted& a, const Wanted& b) {
    if (a.nearness.onScreen != b.nearness.onScreen) return a.nearness.onScreen;
    return a.nearness.distance < b.nearness.distance;
  });
  const size_t limit = budget();
  waitingOnBudget_ = false;
  for (const Wanted& w : wanted_) {
    const auto [pw, ph] = decodeSize(*w.image, w.box.w, w.box.h);
    const size_t bytes = decodedBytes(pw, ph);
    if (!w.nearness.onScreen && !fitsBudget(bytes, limit)) {
      waitingOnBudget_ = true;
      continue;
    }
    request(*w.image, pw, ph, bytes);
  }
}

std::pair<int, int> Renderer::decodeSize(const Image& image, float boxWidth,
                                         float boxHeight) const {
  // An ancestor may be shrunk for a moment (a zoom transition starts near zero), so the picture
  // is never decoded smaller than its own box at the screen's scale.
  const float scale = metrics_ ? metrics_->scale : 1;
  return {static_cast<int>(
              std::ceil(std::max(boxWidth, image.width() * std::abs(image.scaleX()) * scale))),
          static_cast<int>(
              std::ceil(std::max(boxHeight, image.height() * std::abs(image.scaleY()) * scale)))};
}

size_t Renderer::decodedBytes(int pixelWidth, int pixelHeight) {
  return size_t{4} * static_cast<size_t>(std::max(pixelWidth, 1)) *
         static_cast<size_t>(std::max(pixelHeight, 1));
}

bool Renderer::fitsBudget(size_t bytes, size_t limit) const {
  return ledger_->heldBytes() + requestedBytes_ + bytes <= limit;
}

void Renderer::request(Image& image, int pw, int ph, size_t bytes) {
  auto& entry = entryIn<PictureEntry>(image.rendererData);
  entry.requested = true;
  entry.requestedBytes = bytes;
  requestedBytes_ += bytes;
  requestDecode_(image, pw, ph);
}

void Renderer::requestNow(Image& image, const ScreenMetrics& metrics, bool onScreen) {
  if (image.pixels() || image.state() != Image::State::Pending) return;
  auto& entry = entryIn<PictureEntry>(image.rendererData);
  if (entry.hasPixels() || entry.requested) return;
  metrics_ = &metrics;
  const auto [pw, ph] = decodeSize(image, 0, 0);
  const size_t bytes = decodedBytes(pw, ph);
  if (!onScreen && !fitsBudget(bytes, budget())) return;
  entry.shown = onScreen;  // until a frame places it
  request(image, pw, ph, bytes);
}

bool Renderer::decoded(Image* image, size_t requestedBytes, std::shared_ptr<SDL_Surface> pixels) {
  requestedBytes_ -= std::min(requestedBytes_, requestedBytes);
  // What the last frame left out for the budget may fit now.
  if (!image) return waitingOnBudget_;
  auto& entry = entryIn<PictureEntry>(image->rendererData);
  if (!entry.requested) return waitingOnBudget_;
  entry.requested = false;
  if (!pixels) {
    // A picture that decoded before and no longer does has lost its file (the system may empty
    // the temporary directory): its owner can have the file again and reload it.
    image->setState(image->state() == Image::State::Ready ? Image::State::Lost
                                                          : Image::State::Failed);
    return true;
  }
  // Gone far from view while it was decoding: asked for again if it comes back.
  if (entry.far) return waitingOnBudget_;
  entry.texture.reset();
  SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
  entry.opaque = SDL_GetSurfaceBlendMode(pixels.get(), &blend) == 0 && blend == SDL_BLENDMODE_NONE;
  entry.decoded = std::move(pixels);
  ledger_->hold(entry, size_t{4} * static_cast<size_t>(entry.decoded->w) *
                           static_cast<size_t>(entry.decoded->h));
  // One that shows is uploaded now, between frames, rather than by the frame that first shows it:
  // that frame waits for its tick or for this very picture, and a big picture's upload takes a
  // millisecond or more of it. One out of view is uploaded when it comes into view.
  if (entry.shown) {
    if (auto texture = textureFrom(entry.decoded.get())) {
      entry.texture = std::move(texture);
      entry.decoded.reset();
    }
  }
  image->setState(Image::State::Ready);
  // One out of view shows in no frame until the tree moves, which asks for a frame of its own.
  return entry.shown || waitingOnBudget_;
}

void Renderer::drawRectangle(const Rectangle& r, const SDL_FRect& box, float alpha, float scale,
                             const SDL_Rect& clip) {
  const SDL_Color c = colorOf(r.fill(), alpha);
  if (c.a == 0) return;
  DrawOp& op = ops_.emplace_back();
  op.clip = clip;
  op.area = box;
  op.color = c;
  if (r.cornerRadius() > 0) {
    op.kind = DrawOp::Kind::Mesh;
    op.mesh = roundedRectMesh(box, r.cornerRadius() * scale, c);
  }
}

void Renderer::drawLine(const Line& line, const Transform& toDevice, float alpha,
                        const SDL_Rect& clip) {
  const SDL_Color c = colorOf(line.fill(), alpha);
  if (c.a == 0) return;
  Point a = toDevice.apply(line.from()), b = toDevice.apply(line.to());
  float thickness = line.thickness() * (std::abs(toDevice.sx) + std::abs(toDevice.sy)) / 2;
  const SDL_FRect reach{std::min(a.x, b.x) - thickness, std::min(a.y, b.y) - thickness,
                        std::abs(b.x - a.x) + 2 * thickness, std::abs(b.y - a.y) + 2 * thickness};
  if (!overlaps(reach, clip)) return;
  ShapeMesh mesh = thickLineMesh({a.x, a.y}, {b.x, b.y}, thickness, c);
  if (mesh.vertices.empty()) return;
  DrawOp& op = ops_.emplace_back();
  op.kind = DrawOp::Kind::Mesh;
  op.clip = clip;
  op.area = reach;
  op.color = c;
  op.mesh = std::move(mesh);
}

std::unique_ptr<TextureRef> Renderer::textureFrom(SDL_Surface* surface) {
  SDL_Texture* t = SDL_CreateTextureFromSurface(sdl_, surface);
  if (!t) {
    std::fprintf(stderr, "display: cannot make a texture: %s\n", SDL_GetError());
    return nullptr;
  }
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  return std::make_unique<TextureRef>(t, rendererAlive_);
}

void Renderer::drawImage(Image& image, const SDL_FRect& box, const Transform& toDevice, float alpha,
                         const SDL_Rect& clip) {
  if (image.state() != Image::State::Ready) return;
  auto& entry = entryIn<PictureEntry>(image.rendererData);
  if (entry.decoded || entry.texture) ledger_->drawn(entry, frame_);
  if (!entry.texture) {
    if (const auto& px = image.pixels()) {
      SurfacePtr s(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(px->rgba.data()),
                                                      px->width, px->height, 32, px->width * 4,
                                                      SDL_PIXELFORMAT_ABGR8888));
      if (s) entry.texture = textureFrom(s.get());
      entry.opaque = false;
    } else if (entry.decoded) {
      entry.texture = textureFrom(entry.decoded.get());
      entry.decoded.reset();
    }
    if (!entry.texture) return;
  }
  if (!entry.texture->get()) return;
  DrawOp& op = addTexture(entry.texture.get(), clip, box, image.fill(), alpha, flipOf(toDevice));
  op.opaque = entry.opaque && op.color.a == 255;
}

namespace {

// A line wider than this many pixels is rendered only around what shows of it.
constexpr float kLongestWholeLine = 4096;

}  // namespace

void Renderer::drawText(Text& text, const SDL_FRect& box, const Transform& toDevice, float alpha,
                        const SDL_Rect& clip) {
  auto& entry = entryIn<TextEntry>(text.rendererData);
  const int pixelSize = fonts_.pixelSize(text.fontSize());
  const float linePx = text.width() * metrics_->scale;
  const bool oneLine = SdlFonts::singleLine(text.text(), text.wrapWidth());
  // Of a very long line, the part within the clip, in the line's own pixels, with one clip width
  // to spare on each side so a small move draws from the same span.
  const bool span = oneLine && linePx > kLongestWholeLine && box.w > 0;
  if (oneLine && !span) {
    // Drawn over its box whatever its pixels: they are made once the frame knows it shows.
    addTexture(nullptr, clip, box, text.fill(), alpha, flipOf(toDevice)).text = &text;
    return;
  }
  const float perPixel = span ? box.w / linePx : 1;
  const int showFrom = span ? static_cast<int>((clip.x - box.x) / perPixel) : 0;
  const int showTo = span ? static_cast<int>(std::ceil((clip.x + clip.w - box.x) / perPixel)) : 0;
  const bool spanHeld = entry.span && entry.spanFrom <= showFrom && entry.spanTo >= showTo;
  if (entry.revision != text.revision() || entry.pixelSize != pixelSize || entry.span != span ||
      (span && !spanHeld)) {
    if (span) {
      entry.revision = text.revision();
      entry.pixelSize = pixelSize;
      entry.span = true;
      entry.texture.reset();
      const int spare = static_cast<int>(clip.w / perPixel);
      entry.spanFrom = std::max(0, showFrom - spare);
      entry.spanTo = showTo + spare;
      keepRendered(entry, fonts_.renderSpan(text.font(), text.fontSize(), text.text(),
                                            entry.spanFrom, entry.spanTo, &entry.spanOffset));
    } else {
      renderWhole(text, entry, pixelSize);
    }
  }
  ledger_->drawn(entry, frame_);
  if (!entry.texture || !entry.texture->get()) return;
  SDL_FRect dest = box;
  if (span) {
    dest.x = box.x + entry.spanOffset * perPixel;
    dest.w = entry.width * perPixel;
  } else {
    // The lines are placed in the surface as the layout in content units places them in the box;
    // the surface sits at the box's top-left corner at the size it was rendered, less what a line
    // wider than the box reaches past its left edge.
    const float unit = 1 / metrics_->scale;
    dest.x = box.x + static_cast<float>(entry.spanOffset) * unit * std::abs(toDevice.sx);
    dest.w = entry.width * unit * std::abs(toDevice.sx);
    dest.h = entry.height * unit * std::abs(toDevice.sy);
  }
  addTexture(entry.texture.get(), clip, dest, text.fill(), alpha, flipOf(toDevice));
}

void Renderer::renderWhole(Text& text, TextEntry& entry, int pixelSize) {
  entry.revision = text.revision();
  entry.pixelSize = pixelSize;
  entry.span = false;
  entry.texture.reset();
  keepRendered(entry, fonts_.render(text.font(), text.fontSize(), text.text(), text.wrapWidth(),
                                    text.align(), &entry.spanOffset));
}

void Renderer::keepRendered(TextEntry& entry, SurfacePtr surface) {
  if (surface) {
    entry.width = surface->w;
    entry.height = surface->h;
    entry.texture = textureFrom(surface.get());
  }
  if (entry.texture)
    ledger_->hold(entry,
                  size_t{4} * static_cast<size_t>(entry.width) * static_cast<size_t>(entry.height));
  else
    ledger_->release(entry);
}

}  // namespace drn
