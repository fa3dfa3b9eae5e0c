#pragma once
// Buttons and the on/off switch. Buttons act when a touch that began on them ends inside them
// (release); the other phases only change their pressed look.
//
//   phase      inside   Button                              Switch
//   began      yes      take focus, show pressed look       onPress(state before), then flip
//   moved      yes/no   pressed look only while inside      -
//   ended      yes      rest look, onRelease                -
//   ended      no       rest look, nothing                  -
//   cancelled  -        rest look, nothing                  -
#include <functional>
#include <optional>
#include <string>

#include "platform/display/display_object.h"
#include "platform/widget/theme.h"

namespace drn {

class Display;
class Input;

struct ButtonEvent {
  std::string phase;  // "ended" for onRelease, "began" for onPress
  float x = 0, y = 0;
};

struct PictureButtonSpec {
  std::string defaultFile;  // resource names, resolved with the @2x/@4x suffixes
  std::string overFile;
  float width = 0, height = 0;
};

struct ShapeButtonSpec {
  enum class Shape { Rect, RoundedRect } shape = Shape::Rect;
  float width = 0, height = 0, cornerRadius = 0;
  std::string label;
  Font font = Font::system();
  float fontSize = 14;
  Color labelColor = colors::black, labelColorOver = colors::black;
  std::optional<Color> fill, fillOver;  // unset: from the widget style
};

// A button is a group anchored at its centre; (x, y) places its centre.
class Button : public Group {
 public:
  Button(Display& display, Input& input, const Theme& theme, PictureButtonSpec desc);
  Button(Display& display, Input& input, const Theme& theme, ShapeButtonSpec desc);
  std::function<void(const ButtonEvent&)> onPress;
  std::function<void(const ButtonEvent&)> onRelease;
  bool pressed() const { return pressed_; }
  // Acts as a release on the button does (the back key on an overlay's close button, say).
  void activate();

 private:
  bool handleTouch(const TouchEvent& e);
  void showPressed(bool p);
  void listen();
  Input& input_;
  bool pressed_ = false;   // the look
  bool tracking_ = false;  // a touch that began on the button has not ended yet
  // Pictures: the rest and over pictures. Shapes: the shape (rest_) and its two fills.
  DisplayObject* rest_ = nullptr;
  DisplayObject* over_ = nullptr;
  Color fill_, fillOver_;
  DisplayObject* label_ = nullptr;
  Color labelColor_, labelColorOver_;
};

class Switch : public Group {
 public:
  Switch(Display& display, Input& input, const Theme& theme, std::string id, bool initiallyOn);
  const std::string& id() const { return id_; }
  bool isOn() const { return on_; }
  void setState(bool on);
  // Runs when a press begins, before the switch flips: `isOn()` still gives the old state.
  std::function<void(Switch&)> onPress;

 private:
  bool handleTouch(const TouchEvent& e);
  void redraw();
  std::string id_;
  bool on_;
  ThemeLook look_;
  Input& input_;
};

}  // namespace drn
