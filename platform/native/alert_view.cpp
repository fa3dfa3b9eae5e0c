/*
 * Builds the alert as flat siblings in one group: the dim, the panel, the texts, then for each
 * button its lines, its shade and its label. Heights flow downwards from measurement: the texts
 * are created first, their heights and the number of button rows fix the panel, and only then is
 * anything positioned from the panel's top edge. Touches reach the caller through buttonBehaviour,
 * which turns a touch ending inside a button into one onRelease call with that button's index.
 */
#include "platform/native/alert_view.h"

#include <algorithm>

#include "platform/display/display_object.h"
#include "platform/display/metrics.h"
#include "platform/input/touch.h"
#include "platform/text/fonts.h"

namespace drn {

namespace {

constexpr float kPanelWidth = 270, kMargin = 20, kPadding = 16, kGap = 6;
constexpr float kButtonHeight = 44, kCornerRadius = 12;
constexpr float kTitleSize = 17, kMessageSize = 13, kButtonSize = 17;
constexpr Color kDim{0, 0, 0, 0.4f};
constexpr Color kSeparator = Color::rgb8(204, 204, 208);
constexpr Color kPressed = Color::rgb8(224, 224, 228);
constexpr Color kButtonText = Color::rgb8(0, 122, 255);

// A button's touch phases:
//
//   began      claims the touch (so the alert keeps it) and shows the pressed shade
//   moved      pressed shade while the point is on the button, none when it is off
//   ended      shade off; on the button it is a release, anywhere else nothing
//   cancelled  shade off
std::function<bool(const TouchEvent&)> buttonBehaviour(std::function<void()> release) {
  return [release = std::move(release)](const TouchEvent& e) {
    DisplayObject* button = e.target;
    // Tested on each event against the button's current bounds, so a finger that slides off and
    // back on before lifting still counts as a release.
    bool inside = button->contentBounds().contains({e.x, e.y});
    switch (e.phase) {
      case TouchPhase::Began:
        button->setAlpha(1);
        break;
      case TouchPhase::Moved:
        button->setAlpha(inside ? 1 : 0);
        break;
      case TouchPhase::Ended:
        // The shade is cleared before release() runs, so the button is not used once the callback
        // has started.
        button->setAlpha(0);
        if (inside) release();
        break;
      case TouchPhase::Cancelled:
        button->setAlpha(0);
        break;
    }
    return true;
  };
}

}  // namespace

void buildAlertView(Group& into, Fonts& fonts, const ScreenMetrics& metrics,
                    const AlertContent& content, std::function<void(size_t)> onRelease) {
  // The visible area need not start at zero: with originX -20 and fullw 360 the centre is 160.
  float cx = metrics.originX + metrics.fullw / 2;
  float cy = metrics.originY + metrics.fullh / 2;

  auto& dim = into.add<Rectangle>(metrics.fullw, metrics.fullh);
  dim.name = "alertDim";
  dim.setPosition(cx, cy);
  dim.setFill(kDim);
  // Nothing under an open alert may be touched.
  dim.onTouch = [](const TouchEvent&) { return true; };

  // The panel shrinks on narrow screens to keep its margins: a fullw of 480 gives 270, a fullw of
  // 240 gives 200.
  float width = std::min(kPanelWidth, metrics.fullw - 2 * kMargin);
  float textWidth = width - 2 * kPadding;
  bool stacked = content.buttons.size() > 2;
  // No buttons take no row, one or two share a single row, and three or more take a row each.
  size_t rows = content.buttons.empty() ? 0 : stacked ? content.buttons.size() : 1;

  // Measured first, so the panel can be sized and centred before anything is placed on it.
  auto& panel = into.add<Rectangle>(width, 0, kCornerRadius);
  panel.name = "alertPanel";
  panel.setFill(colors::white);
  Text* title = nullptr;
  Text* message = nullptr;
  if (!content.title.empty()) {
    title = &into.add<Text>(fonts, content.title, Font::systemBold(), kTitleSize, textWidth,
                            Align::Center);
    title->name = "alertTitle";
  }
  if (!content.message.empty()) {
    message = &into.add<Text>(fonts, content.message, Font::system(), kMessageSize, textWidth,
                              Align::Center);
    message->name = "alertMessage";
  }
  // The gap counts only when both texts are there, so a lone title or message has equal padding
  // above and below.
  float textHeight = (title ? title->height() : 0) + (message ? message->height() : 0) +
                     (title && message ? kGap : 0);
  // With a title 20 high, a message 16 high and two buttons this is 16 + 42 + 16 + 44 = 118; a
  // third button makes it 206.
  float height = kPadding + textHeight + kPadding + rows * kButtonHeight;
  panel.setSize(width, height);
  panel.setPosition(cx, cy);

  float top = cy - height / 2;
  float y = top + kPadding;
  for (Text* t : {title, message}) {
    if (!t) continue;
    // Anchored at its top edge, so y is where the text starts and adding its height gives where it
    // ends.
    t->setAnchor(0.5f, 0);
    t->setPosition(cx, y);
    y += t->height() + kGap;
  }

  // Counted up from the panel's bottom edge, so the last row ends flush with it.
  float buttonsTop = top + height - rows * kButtonHeight;
  float columnWidth = stacked || content.buttons.size() < 2 ? width : width / 2;
  for (size_t k = 0; k < content.buttons.size(); ++k) {
    // In a row 270 wide, two buttons get columns of 135 centred at cx - 67.5 and cx + 67.5; a
    // single button lands on cx. Stacked buttons keep the full width, and the third is centred 110
    // below buttonsTop.
    float bx = stacked ? cx : cx - width / 2 + columnWidth * (float(k) + 0.5f);
    float by = buttonsTop + (stacked ? float(k) : 0) * kButtonHeight + kButtonHeight / 2;
    auto& separator = into.add<Line>(Point{bx - columnWidth / 2, by - kButtonHeight / 2},
                                     Point{bx + columnWidth / 2, by - kButtonHeight / 2}, 0.5f);
    separator.setFill(kSeparator);
    // Only the second button of a row has a neighbour on its left, so the upright line is drawn at
    // its left edge.
    if (!stacked && k > 0) {
      auto& divider = into.add<Line>(Point{bx - columnWidth / 2, by - kButtonHeight / 2},
                                     Point{bx - columnWidth / 2, by + kButtonHeight / 2}, 0.5f);
      divider.setFill(kSeparator);
    }
    auto& button = into.add<Rectangle>(columnWidth, kButtonHeight);
    button.name = "alertButton" + std::to_string(k + 1);
    button.setPosition(bx, by);
    button.setFill(kPressed);
    button.setAlpha(0);  // the pressed shade, shown only while pressed
    // The button rests at alpha 0 yet has to receive the touch that makes it visible.
    button.hitTestable = true;
    // k is captured by value, so each button reports its own index after the loop ends. onRelease
    // must hold a function: calling an empty one throws.
    button.onTouch = buttonBehaviour([onRelease, k] { onRelease(k); });
    auto& label = into.add<Text>(fonts, content.buttons[k], Font::system(), kButtonSize);
    label.name = "alertButtonLabel" + std::to_string(k + 1);
    label.setFill(kButtonText);
    label.setPosition(bx, by);
  }
}

}  // namespace drn
