#include "screens/backdrop.h"

#include "platform/display/display.h"
#include "platform/effects/reduced_blur.h"

namespace drn {
namespace {

constexpr int kBlurSize = 15;
constexpr float kBlurSigma = 120;

}  // namespace

void makeBackdrop(AppContext& ctx, Group& view) {
  if (ctx.s.capture) return;
  Display& display = ctx.p.display;
  // A blur this wide keeps nothing a smaller capture could not hold, as small as the blur allows.
  std::unique_ptr<Image> shot =
      display.captureScreen(captureShrinkForBlur(display.metrics().scale, kBlurSize, kBlurSigma));
  if (!shot) return;
  shot->setPosition(ctx.s.common.centerX, ctx.s.common.centerY);
  shot->name = "capture";
  display.blur(*shot, kBlurSize, kBlurSigma);
  auto& placed = static_cast<Image&>(view.insert(std::move(shot)));
  ctx.s.capture = placed.handle<Image>();
}

void removeBackdrop(AppContext& ctx) {
  if (Image* shot = ctx.s.capture.get()) shot->removeSelf();
  ctx.s.capture.reset();
}

}  // namespace drn
