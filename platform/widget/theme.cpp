/*
 * Maps the current style to a full set of widget colours. The set is returned by value, so a
 * widget that stores it keeps its look after a later setStyle.
 */
#include "platform/widget/theme.h"

namespace drn {

ThemeLook Theme::look() const {
  switch (style_) {
    case WidgetStyle::AndroidDark:
      return {
          .buttonFill = {0.2f, 0.2f, 0.2f, 1},
          .buttonFillPressed = {0.32f, 0.32f, 0.32f, 1},
          .buttonStroke = {0.4f, 0.4f, 0.4f, 1},
          .switchTrackOn = Color::rgb8(0, 150, 136),
          .switchTrackOff = {0.5f, 0.5f, 0.5f, 1},
          .switchThumb = {0.93f, 0.93f, 0.93f, 1},
      };
    case WidgetStyle::Default:
      // Leaves the switch for the return below, which also serves any value without a case.
      break;
  }
  return {
      .buttonFill = {0.9f, 0.9f, 0.9f, 1},
      .buttonFillPressed = {0.75f, 0.75f, 0.75f, 1},
      .buttonStroke = {0.6f, 0.6f, 0.6f, 1},
      .switchTrackOn = Color::rgb8(0, 122, 255),
      .switchTrackOff = {0.85f, 0.85f, 0.85f, 1},
      .switchThumb = colors::white,
  };
}

}  // namespace drn
