#pragma once
// Pieces shared by the tests that put a real offscreen display under an engine service.
#include <cstdlib>
#include <string>

#include "platform/display/display.h"

namespace drn::test {

// The logical screen the engine's own tests lay out in: a phone app's 320 x 480 units, centred,
// with "@2x" and "@4x" pictures.
inline ContentArea engineTestContent() {
  return {.width = 320,
          .height = 480,
          .alignX = ContentAlign::Centre,
          .alignY = ContentAlign::Centre,
          .suffixes = {{"@2x", 2}, {"@4x", 4}}};
}

// A headless phone-sized display with the app's resources.
inline DisplayOptions headlessPhone() {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
  DisplayOptions o;
  o.headless = true;
  o.pixelWidth = 1080;
  o.pixelHeight = 2340;
  o.resourcesDir = std::string(DRN_SOURCE_DIR) + "/resources";
  o.content = engineTestContent();
  return o;
}

// The first object named `name` that is still in the tree, depth first; null when none is.
inline DisplayObject* findNamed(DisplayObject& root, const std::string& name) {
  if (root.name == name && !root.removed()) return &root;
  for (auto& child : root.children())
    if (DisplayObject* found = findNamed(*child, name)) return found;
  return nullptr;
}

}  // namespace drn::test
