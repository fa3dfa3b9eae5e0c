#pragma once
// The look of an alert on the desktop: a dim over the whole visible area that takes every touch,
// and a white rounded panel in its centre with the title, the message and a row (or, past two,
// a column) of buttons.
#include <functional>
#include <string>
#include <vector>

namespace drn {

class Fonts;
class Group;
struct ScreenMetrics;

struct AlertContent {
  std::string title, message;
  std::vector<std::string> buttons;
};

// Builds the alert into `into` (a group at the stage's origin). `onRelease(k)` runs when a touch
// that began on button k (0-based) ends on it.
void buildAlertView(Group& into, Fonts& fonts, const ScreenMetrics& metrics,
                    const AlertContent& content, std::function<void(size_t)> onRelease);

}  // namespace drn
