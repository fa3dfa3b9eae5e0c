#pragma once
// The retained display tree. A parent owns its children; (x, y) is where an object's anchor point
// sits in its parent's coordinates; children are drawn in order, the last on top. Every setter that
// changes what is drawn marks the stage dirty, so an unchanged screen is never redrawn.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/callback_slot.h"
#include "platform/display/color.h"
#include "platform/display/geometry.h"
#include "platform/display/handle.h"
#include "platform/display/shared_text.h"
#include "platform/pixels/pixel_buffer.h"
#include "platform/text/font.h"

namespace drn {

class Stage;
struct TouchEvent;

enum class ObjectKind : uint8_t { Group, Rectangle, Line, Image, Text };

class DisplayObject {
 public:
  explicit DisplayObject(ObjectKind kind);
  virtual ~DisplayObject();
  DisplayObject(const DisplayObject&) = delete;
  DisplayObject& operator=(const DisplayObject&) = delete;

  ObjectKind kind() const { return kind_; }

  // --- tree
  template <class T, class... Args>
  T& add(Args&&... args) {
    auto child = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *child;
    insert(std::move(child));
    return ref;
  }
  // Attaches on top of the other children (or at `index`), taking ownership.
  DisplayObject& insert(std::unique_ptr<DisplayObject> child);
  DisplayObject& insertAt(size_t index, std::unique_ptr<DisplayObject> child);
  // Takes this object out of its parent and hands it to the caller.
  std::unique_ptr<DisplayObject> detach();
  // Takes this object out of the tree: handles read as gone at once; its memory is freed when the
  // stage next collects (after the current dispatch), so a handler may remove its own object.
  void removeSelf();
  void removeAllChildren();
  void toFront();
  DisplayObject* parent() const { return parent_; }
  using Children = std::vector<std::unique_ptr<DisplayObject>>;
  const Children& children() const { return children_ ? *children_ : noChildren(); }
  size_t numChildren() const { return children_ ? children_->size() : 0; }
  Stage* stage();
  bool removed() const { return !alive_; }

  template <class T = DisplayObject>
  Handle<T> handle() {
    return Handle<T>(alive_, dynamic_cast<T*>(this));
  }

  // --- geometry, in content units
  float x() const { return x_; }
  float y() const { return y_; }
  void setPosition(float x, float y);
  void setX(float x) { setPosition(x, y_); }
  void setY(float y) { setPosition(x_, y); }
  // A text's width is measured when first asked for (see Text).
  float width() const {
    if (widthPending_) settleWidth();
    return w_;
  }
  float height() const { return h_; }
  virtual void setSize(float w, float h);
  float anchorX() const { return ax_; }
  float anchorY() const { return ay_; }
  void setAnchor(float ax, float ay);
  float scaleX() const { return sx_; }
  float scaleY() const { return sy_; }
  void setScale(float sx, float sy);
  float alpha() const { return alpha_; }
  void setAlpha(float a);
  bool visible() const { return visible_; }
  void setVisible(bool v);
  const Color& fill() const { return fill_; }
  void setFill(Color c);

  // Edges of the own box in the parent's coordinates.
  float left() const { return x_ - ax_ * width() * sx_; }
  float top() const { return y_ - ay_ * h_ * sy_; }
  float rightEdge() const { return left() + width() * sx_; }
  float bottomEdge() const { return top() + h_ * sy_; }

  // Maps the own box (origin at its top-left corner) to the parent's coordinates.
  Transform localTransform() const;
  // Maps the own box to the stage's (content) coordinates.
  Transform worldTransform() const;
  // The own box in stage coordinates.
  Rect2 contentBounds() const;
  // Converts a point in stage coordinates to this object's box coordinates.
  Point toLocal(Point stagePoint) const;
  // Alpha times that of every ancestor; visible only when every ancestor is.
  float worldAlpha() const;
  bool effectivelyVisible() const;

  // --- touch: a handler returns true to claim the touch (it stops there and takes the focus).
  CallbackSlot<bool(const TouchEvent&)> onTouch;
  // Mouse wheel over the object; returns true when it used it.
  CallbackSlot<bool(float dy)> onWheel;
  // `hitTestable` and `touchChildren` stand with the small fields at the end.

  // --- clipping of the children to the own box (in own box coordinates)
  void setClipsChildren(bool clip);
  bool clipsChildren() const { return clip_; }

  // Free for the code that made the object: a name for tests, a number such as an item index
  // (`tag`, with the small fields at the end).
  std::string name;

 protected:
  void markDirty();
  // For an object whose width costs something to work out: the width is left unknown until
  // width() is first called, which calls settleWidth(); setSize() settles it too.
  void deferWidth() { widthPending_ = true; }
  virtual void settleWidth() const {}
  void settledWidth(float w) const {
    w_ = w;
    widthPending_ = false;
  }
  // True while the renderer walks the tree this object is in (checks of handlers and edits).
  bool inDrawWalk();

 private:
  friend class Stage;
  void expire();
  static const Children& noChildren();
  // A long list holds hundreds of thousands of objects, so the fields are ordered to leave no
  // padding: the pointers first, then the four-byte fields, then the kind and the flags (one bit
  // each) in the last bytes, whose tail the derived classes' own small fields fill.
  DisplayObject* parent_ = nullptr;
  // Made with the first child: most objects of a long list are leaves.
  std::unique_ptr<Children> children_;
  std::shared_ptr<void> alive_;  // what handles to this object watch: reset when it leaves the tree
  float x_ = 0, y_ = 0;
  mutable float w_ = 0;
  float h_ = 0, ax_ = 0.5f, ay_ = 0.5f, sx_ = 1, sy_ = 1;
  float alpha_ = 1;
  Color fill_ = colors::white;

 public:
  int tag = 0;
  // Receives touches even while invisible or fully transparent.
  bool hitTestable : 1 = false;
  // Children are not hit-tested (for example, a scene view that is leaving).
  bool touchChildren : 1 = true;

 private:
  ObjectKind kind_;
  bool visible_ : 1 = true;
  bool clip_ : 1 = false;
  mutable bool widthPending_ : 1 = false;
};

// A container: its children are placed relative to its origin. Anchor (0, 0) by default.
class Group : public DisplayObject {
 public:
  Group();
};

class Rectangle : public DisplayObject {
 public:
  Rectangle(float w, float h, float cornerRadius = 0);
  float cornerRadius() const { return radius_; }

 private:
  float radius_;
};

// A straight line between two points of the parent's coordinates.
class Line : public DisplayObject {
 public:
  Line(Point from, Point to, float thickness = 1);
  Point from() const { return from_; }
  Point to() const { return to_; }
  float thickness() const { return thickness_; }
  void setThickness(float t);

 private:
  Point from_, to_;
  float thickness_;
};

// A picture drawn at a given size whatever the file's own size. It exists at once; its pixels are
// decoded off the event thread once it comes near the screen, appear when ready, and are let go
// again while it is far from it, to be decoded again from the file when it comes back.
class Image : public DisplayObject {
 public:
  // Pending until the file is first decoded; Ready from then on, whether or not the pixels are
  // held at the moment. Lost: the pixels were let go and the file no longer decodes (gone, or
  // unreadable); nothing is drawn or asked for until reload().
  enum class State : uint8_t { Pending, Ready, Failed, Lost };

 private:
  // First, so that it fills the tail of the base's last bytes.
  State state_ = State::Pending;

 public:
  Image(std::string path, float w, float h);
  // The same with a path that other pictures share.
  Image(SharedText path, float w, float h);
  Image(std::shared_ptr<const PixelBuffer> pixels, float w, float h);
  std::string_view path() const { return path_.view(); }
  const std::shared_ptr<const PixelBuffer>& pixels() const { return pixels_; }
  State state() const { return state_; }
  // Called by the renderer when decoding ends.
  void setState(State s);
  // Replaces the pixels (a blurred capture, say): the picture is drawn anew from them.
  void setPixels(std::shared_ptr<const PixelBuffer> pixels);
  // Runs once, on the event thread, when the pixels are ready or decoding has failed.
  CallbackSlot<void(bool ok)> onLoad;
  // Runs on the event thread each time the picture becomes Lost.
  CallbackSlot<void()> onLost;
  // The file holds the picture again: a Lost picture is decoded anew once it is near the screen.
  void reload();
  // Opaque slot for the renderer's texture cache entry.
  std::shared_ptr<void> rendererData;

 private:
  SharedText path_;
  std::shared_ptr<const PixelBuffer> pixels_;
};

class Fonts;

// Text in one line, or wrapped to `wrapWidth` (> 0) with an alignment. Its size is the size of the
// text as laid out, measured when it is made and whenever the text changes; of a single line, only
// the height (the face's) is known at once, and the width is measured when first asked for, so a
// long list's texts far from the screen cost no measuring. The fill is its colour (black unless
// set).
class Text : public DisplayObject {
  // The small fields first, so that they fill the tail of the base's last bytes.
  Align align_;
  float size_, wrap_;
  int revision_ = 0;

 public:
  Text(Fonts& fonts, std::string text, const Font& font, float size, float wrapWidth = 0,
       Align align = Align::Left);
  const std::string& text() const { return text_; }
  void setText(std::string text);  // no-op when unchanged
  const Font& font() const { return *font_; }
  float fontSize() const { return size_; }
  float wrapWidth() const { return wrap_; }
  Align align() const { return align_; }
  Fonts& fonts() const { return fonts_; }
  // Bumped whenever the rendering must be made again.
  int revision() const { return revision_; }
  std::shared_ptr<void> rendererData;

 private:
  void measure();
  void settleWidth() const override;
  Fonts& fonts_;
  std::string text_;
  std::shared_ptr<const Font> font_;
};

}  // namespace drn
