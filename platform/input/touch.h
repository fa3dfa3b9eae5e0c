#pragma once
#include <cstdint>
#include <string>

#include "platform/display/geometry.h"

namespace drn {

class DisplayObject;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

inline const char* phaseName(TouchPhase p) {
  switch (p) {
    case TouchPhase::Began:
      return "began";
    case TouchPhase::Moved:
      return "moved";
    case TouchPhase::Ended:
      return "ended";
    case TouchPhase::Cancelled:
      return "cancelled";
  }
  return "";
}

// A touch phase whose time is the moment it is handled (one made by code, not by a device).
inline constexpr int64_t kTimeOfHandling = -1;

// One phase of a touch, in content units (stage coordinates).
struct TouchEvent {
  TouchPhase phase = TouchPhase::Began;
  float x = 0, y = 0;
  float xStart = 0, yStart = 0;
  int id = 0;
  // The object whose handler is being called.
  DisplayObject* target = nullptr;
  // Set by a scroll container's relay: the touch has moved more than its tap tolerance.
  bool isDrag = false;
  // When the phase happened, on the loop's clock (a device's own stamp, which may be earlier than
  // when it is handled), or kTimeOfHandling.
  int64_t timeMs = kTimeOfHandling;
  // Made with a secondary button (a right click): a scroll container takes it as a long press.
  bool secondary = false;
};

}  // namespace drn
