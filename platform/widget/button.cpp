/*
 * Builds a button out of child objects and turns touches into a pressed look and callbacks. Both
 * constructors record the children that showPressed later changes, then call listen, which routes
 * touches to handleTouch. There `tracking_` ties the phases of one touch together, while
 * `pressed_` follows the look alone. activate reaches onRelease without a touch and changes
 * neither flag.
 */
#include "platform/widget/widgets.h"

#include "platform/display/display.h"
#include "platform/input/input.h"
#include "platform/input/touch.h"

namespace drn {

Button::Button(Display& display, Input& input, const Theme&, PictureButtonSpec desc)
    : input_(input) {
  setSize(desc.width, desc.height);
  setAnchor(0.5f, 0.5f);
  auto& rest = add<Image>(display.resourcePath(desc.defaultFile), desc.width, desc.height);
  rest.setPosition(desc.width / 2, desc.height / 2);
  rest_ = &rest;
  if (!desc.overFile.empty()) {
    auto& over = add<Image>(display.resourcePath(desc.overFile), desc.width, desc.height);
    over.setPosition(desc.width / 2, desc.height / 2);
    over.setVisible(false);
    over_ = &over;
  }
  listen();
}

Button::Button(Display& display, Input& input, const Theme& theme, ShapeButtonSpec desc)
    : input_(input) {
  const ThemeLook look = theme.look();
  setSize(desc.width, desc.height);
  setAnchor(0.5f, 0.5f);
  const float radius = desc.shape == ShapeButtonSpec::Shape::RoundedRect ? desc.cornerRadius : 0;
  auto& shape = add<Rectangle>(desc.width, desc.height, radius);
  shape.setPosition(desc.width / 2, desc.height / 2);
  // A button that sets its own fill keeps it when pressed unless it sets a pressed one too.
  fill_ = desc.fill.value_or(look.buttonFill);
  fillOver_ = desc.fillOver.value_or(desc.fill ? *desc.fill : look.buttonFillPressed);
  shape.setFill(fill_);
  rest_ = &shape;
  if (!desc.label.empty()) {
    auto& label = add<Text>(display.fonts(), desc.label, desc.font, desc.fontSize);
    label.setPosition(desc.width / 2, desc.height / 2);
    labelColor_ = desc.labelColor;
    labelColorOver_ = desc.labelColorOver;
    label.setFill(labelColor_);
    label_ = &label;
  }
  listen();
}

// With no touch point to report, the event carries the button's own position.
void Button::activate() {
  ButtonEvent e;
  e.phase = "ended";
  e.x = x();
  e.y = y();
  // Copied so that a handler which removes the button keeps running safely.
  if (auto handler = onRelease) handler(e);
}

void Button::listen() {
  onTouch = [this](const TouchEvent& e) { return handleTouch(e); };
}

// A button with an over picture swaps which child is visible; otherwise the single `rest_` object
// changes its fill.
void Button::showPressed(bool p) {
  pressed_ = p;
  if (over_) {
    over_->setVisible(p);
    rest_->setVisible(!p);
  } else if (rest_) {
    rest_->setFill(p ? fillOver_ : fill_);
  }
  if (label_) label_->setFill(p ? labelColorOver_ : labelColor_);
}

// Only a touch that began on the button is followed; the input's focus brings its later phases
// here wherever they happen.
bool Button::handleTouch(const TouchEvent& e) {
  const bool inside = contentBounds().contains({e.x, e.y});
  switch (e.phase) {
    case TouchPhase::Began: {
      tracking_ = true;
      // Focus, flag and look are settled before the handler runs, and no member is read after it.
      input_.setFocus(e.id, this);
      showPressed(true);
      if (onPress) {
        auto handler = onPress;
        handler({"began", e.x, e.y});
      }
      return true;
    }
    case TouchPhase::Moved:
      // Sliding off drops the pressed look but not `tracking_`, so sliding back restores the look
      // and a release there still counts.
      if (tracking_) showPressed(inside);
      return true;
    case TouchPhase::Ended: {
      // An end that follows a cancel finds `tracking_` false: it is claimed, but calls nothing.
      if (!tracking_) return true;
      tracking_ = false;
      showPressed(false);
      if (inside && onRelease) {
        auto handler = onRelease;  // it may remove the button
        handler({"ended", e.x, e.y});
      }
      return true;
    }
    case TouchPhase::Cancelled:
      tracking_ = false;
      showPressed(false);
      return true;
  }
  return true;
}

}  // namespace drn
