#pragma once
// The looks a scene view takes on its way in or out, by effect name. A view enters from its
// effect's hidden look to the shown look and leaves the reverse way.
#include <string>

#include "platform/display/display_object.h"

namespace drn {

class Transitions;

struct ViewLook {
  float alpha = 1;
  float scale = 1;
};

// The shown look: fully opaque at its own size.
inline constexpr ViewLook kShownLook{};

// "fade": transparent. "zoomOutInFade": transparent and shrunk to 70 % about its pivot.
// "" (the go-to cross-fade) behaves as "fade". Unknown names have no hidden look: the view
// changes at once.
bool hasEffect(const std::string& effect);
ViewLook hiddenLook(const std::string& effect);

void applyLook(DisplayObject& view, ViewLook look);
// Animates `view` to `look` over `timeMs`; the caller applies the final look when time is up.
void animateTo(Transitions& transitions, DisplayObject& view, ViewLook look, int timeMs);

}  // namespace drn
