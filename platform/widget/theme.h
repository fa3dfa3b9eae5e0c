#pragma once
// The process-wide widget style. Switches and buttons without a fill of their own take their look
// from the style in force when they are made.
#include "platform/display/color.h"

namespace drn {

enum class WidgetStyle { Default, AndroidDark };

struct ThemeLook {
  Color buttonFill, buttonFillPressed;  // shaped buttons that set no fill
  Color buttonStroke;
  Color switchTrackOn, switchTrackOff, switchThumb;
};

class Theme {
 public:
  WidgetStyle style() const { return style_; }
  void setStyle(WidgetStyle s) { style_ = s; }
  ThemeLook look() const;

 private:
  WidgetStyle style_ = WidgetStyle::Default;
};

}  // namespace drn
