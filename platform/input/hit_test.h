#pragma once
// Finds the objects under a point, topmost first: children before their parent, the last child
// before the first. Invisible or fully transparent objects are skipped unless hit-testable, and a
// clipping ancestor must contain the point too.
#include <functional>
#include <vector>

#include "platform/display/display_object.h"

namespace drn {

class Stage;

// Which objects count: those with a touch handler, or those with a wheel handler.
enum class HitWant { Touch, Wheel };

// `modalRoot`, when set, limits the search to its subtree and to the stage children above the
// stage child that holds it.
std::vector<Handle<DisplayObject>> hitTest(Stage& stage, Point point, DisplayObject* modalRoot,
                                           HitWant want);

}  // namespace drn
