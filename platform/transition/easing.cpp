/*
 * Easing curves that map 0 to 0 and 1 to 1, without clamping t.
 */
#include "platform/transition/transitions.h"

namespace drn::easing {

float linear(float t) {
  return t;
}

float outQuad(float t) {
  return t * (2 - t);
}

// Both branches give 0.5 at t = 0.5, so the halves join without a jump.
float inOutQuad(float t) {
  return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
}

}  // namespace drn::easing
