/*
 * Turns an effect name into a hidden look, and sets a look at once or starts a transition towards
 * it.
 */
#include "platform/scene/scene_effects.h"

#include "platform/transition/transitions.h"

namespace drn {

bool hasEffect(const std::string& effect) {
  return effect.empty() || effect == "fade" || effect == "zoomOutInFade";
}

ViewLook hiddenLook(const std::string& effect) {
  if (effect == "zoomOutInFade") return {0, 0.7f};
  if (hasEffect(effect)) return {0, 1};
  return kShownLook;
}

void applyLook(DisplayObject& view, ViewLook look) {
  view.setAlpha(look.alpha);
  view.setScale(look.scale, look.scale);
}

void animateTo(Transitions& transitions, DisplayObject& view, ViewLook look, int timeMs) {
  TransitionTargets t;
  t.alpha = look.alpha;
  // Scale targets are left unset when the scale already matches, so a plain fade animates alpha
  // alone.
  if (view.scaleX() != look.scale || view.scaleY() != look.scale) {
    t.xScale = look.scale;
    t.yScale = look.scale;
  }
  t.timeMs = timeMs;
  transitions.to(view, std::move(t));
}

}  // namespace drn
