/*
 * Keeps a tree of drawable objects and tells the stage at its root when something to be drawn has
 * changed. A setter such as setPosition() compares first and then calls markDirty(), which climbs
 * the parent links and does nothing when the root is not a Stage. Ownership moves in and out of a
 * parent's list as a unique_ptr, with parent_ as the plain pointer back. Removal goes further than
 * detaching: it ends the handles and gives the object to the stage, which holds it until
 * collect(). Transforms, alpha and visibility are worked out on each call by walking the parents.
 */
#include "platform/display/display_object.h"

#include <algorithm>
#include <cassert>

#include "platform/display/stage.h"
#include "platform/runtime/check.h"
#include "platform/text/fonts.h"

namespace drn {

DisplayObject::DisplayObject(ObjectKind kind) : alive_(std::make_shared<char>(0)), kind_(kind) {}

DisplayObject::~DisplayObject() = default;

const DisplayObject::Children& DisplayObject::noChildren() {
  // Never destroyed, so an object freed late at exit still finds it.
  static const Children* none = new Children();
  return *none;
}

DisplayObject& DisplayObject::insert(std::unique_ptr<DisplayObject> child) {
  return insertAt(numChildren(), std::move(child));
}

DisplayObject& DisplayObject::insertAt(size_t index, std::unique_ptr<DisplayObject> child) {
  DRN_CHECK(child, "insertAt: no child given");
  // A child with a parent is already owned by that parent's list: a second owner would free it.
  DRN_CHECK(!child->parent_, "insertAt: the child already has a parent; detach() it first");
  // A child without a parent can still be the root of this very tree. With A holding B, inserting
  // A into B walks B, then A, and the check fails there; otherwise the two would own each other.
  for (const DisplayObject* o = this; o; o = o->parent_)
    DRN_CHECK(o != child.get(), "insertAt: an object cannot go into itself or its own descendant");
  DRN_DEBUG_CHECK(!inDrawWalk(), "insertAt: the tree changed during a draw walk");
  child->parent_ = this;
  // Taken before the move below, which leaves `child` null.
  DisplayObject& ref = *child;
  if (!children_) children_ = std::make_unique<Children>();
  // An index past the end means on top: 9 in a list of 3 becomes 3.
  index = std::min(index, children_->size());
  children_->insert(children_->begin() + static_cast<ptrdiff_t>(index), std::move(child));
  markDirty();
  return ref;
}

std::unique_ptr<DisplayObject> DisplayObject::detach() {
  if (!parent_) return nullptr;
  DRN_DEBUG_CHECK(!inDrawWalk(), "detach: the tree changed during a draw walk");
  // Must come before parent_ is cleared, since the stage is found through it.
  markDirty();
  auto& siblings = *parent_->children_;
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [this](const auto& c) { return c.get() == this; });
  assert(it != siblings.end());
  // The pointer is moved out first, so that erase() drops an empty entry and not the object.
  std::unique_ptr<DisplayObject> self = std::move(*it);
  siblings.erase(it);
  parent_ = nullptr;
  return self;
}

void DisplayObject::removeSelf() {
  // Looked up before detach(): afterwards the climb would end at this object and miss the stage.
  Stage* root = stage();
  auto self = detach();
  if (!self) return;
  expire();
  if (root) root->bury(std::move(self));
  // Without a stage there is no dispatch that could still hold it: `self` frees it here.
}

// Ends the handles of the whole subtree, because the descendants stay owned by the removed object
// and leave the tree with it. A plain detach() does not come here, so handles survive a move to
// another parent.
void DisplayObject::expire() {
  alive_.reset();
  for (auto& c : children()) c->expire();
}

void DisplayObject::removeAllChildren() {
  while (numChildren() > 0) children_->back()->removeSelf();
}

// Detaches and inserts again at the end of the same list. The parent is kept in a local because
// detach() clears parent_; handles stay good because nothing expires.
void DisplayObject::toFront() {
  if (!parent_) return;
  DisplayObject* p = parent_;
  p->insert(detach());
}

Stage* DisplayObject::stage() {
  DisplayObject* o = this;
  while (o->parent_) o = o->parent_;
  return dynamic_cast<Stage*>(o);
}

bool DisplayObject::inDrawWalk() {
  Stage* s = stage();
  return s && s->inDrawWalk();
}

void DisplayObject::markDirty() {
  if (Stage* s = stage()) s->setDirty();
}

void DisplayObject::setPosition(float x, float y) {
  if (x == x_ && y == y_) return;
  x_ = x;
  y_ = y;
  markDirty();
}

void DisplayObject::setSize(float w, float h) {
  // A pending width must be settled even when the numbers match. If this returned early, the next
  // width() would measure and overwrite the width given here.
  if (!widthPending_ && w == w_ && h == h_) return;
  widthPending_ = false;
  w_ = w;
  h_ = h;
  markDirty();
}

void DisplayObject::setAnchor(float ax, float ay) {
  if (ax == ax_ && ay == ay_) return;
  ax_ = ax;
  ay_ = ay;
  markDirty();
}

void DisplayObject::setScale(float sx, float sy) {
  if (sx == sx_ && sy == sy_) return;
  sx_ = sx;
  sy_ = sy;
  markDirty();
}

void DisplayObject::setAlpha(float a) {
  // Clamped before comparing, so 1.5 on an opaque object counts as no change.
  a = std::clamp(a, 0.f, 1.f);
  if (a == alpha_) return;
  alpha_ = a;
  markDirty();
}

void DisplayObject::setVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  markDirty();
}

void DisplayObject::setFill(Color c) {
  if (c == fill_) return;
  fill_ = c;
  markDirty();
}

void DisplayObject::setClipsChildren(bool clip) {
  if (clip == clip_) return;
  clip_ = clip;
  markDirty();
}

// With x 100, width 40, anchor 0.5 and scale 2, the box starts at 100 - 2 * 0.5 * 40 = 60 and ends
// at 140. Asking for width() here may measure a text.
Transform DisplayObject::localTransform() const {
  // translate(x, y) * scale(sx, sy) * translate(-anchor * size)
  return {sx_, sy_, x_ - sx_ * ax_ * width(), y_ - sy_ * ay_ * h_};
}

Transform DisplayObject::worldTransform() const {
  Transform t = localTransform();
  for (const DisplayObject* p = parent_; p; p = p->parent_) t = p->localTransform().then(t);
  return t;
}

// A negative scale swaps the corners, hence the minimum and the absolute difference: corners at
// 100 and 60 give x 60 and width 40.
Rect2 DisplayObject::contentBounds() const {
  Transform t = worldTransform();
  Point a = t.apply({0, 0});
  Point b = t.apply({width(), h_});
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

Point DisplayObject::toLocal(Point p) const {
  Transform t = worldTransform();
  // A scale of zero has no inverse; dividing by 1 keeps the result finite.
  return {(p.x - t.tx) / (t.sx == 0 ? 1 : t.sx), (p.y - t.ty) / (t.sy == 0 ? 1 : t.sy)};
}

float DisplayObject::worldAlpha() const {
  float a = alpha_;
  for (const DisplayObject* p = parent_; p; p = p->parent_) a *= p->alpha_;
  return a;
}

bool DisplayObject::effectivelyVisible() const {
  for (const DisplayObject* o = this; o; o = o->parent_)
    if (!o->visible_) return false;
  return true;
}

Group::Group() : DisplayObject(ObjectKind::Group) {
  // With the default centre anchor, giving the group a size would shift its children by half of
  // it.
  setAnchor(0, 0);
}

Rectangle::Rectangle(float w, float h, float cornerRadius)
    : DisplayObject(ObjectKind::Rectangle), radius_(cornerRadius) {
  setSize(w, h);
}

Line::Line(Point from, Point to, float thickness)
    : DisplayObject(ObjectKind::Line), from_(from), to_(to), thickness_(thickness) {
  setAnchor(0, 0);
  setFill(colors::black);
}

void Line::setThickness(float t) {
  if (t == thickness_) return;
  thickness_ = t;
  markDirty();
}

Image::Image(std::string path, float w, float h) : Image(SharedText(path), w, h) {}

Image::Image(SharedText path, float w, float h)
    : DisplayObject(ObjectKind::Image), path_(std::move(path)) {
  setSize(w, h);
}

Image::Image(std::shared_ptr<const PixelBuffer> pixels, float w, float h)
    : DisplayObject(ObjectKind::Image), state_(State::Ready), pixels_(std::move(pixels)) {
  setSize(w, h);
}

// The new state is stored before a handler runs, so the handler sees it. onLost stays set for the
// next loss, while onLoad is used up by the first Ready or Failed.
void Image::setState(State s) {
  if (s == state_) return;
  state_ = s;
  markDirty();
  if (s == State::Lost) {
    DRN_DEBUG_CHECK(!inDrawWalk(), "an image's onLost handler ran during a draw walk");
    if (onLost) onLost();
    return;
  }
  if (s != State::Pending && onLoad) {
    DRN_DEBUG_CHECK(!inDrawWalk(), "an image's onLoad handler ran during a draw walk");
    // Taken out of the slot before the call, so a handler that sets onLoad again keeps its new
    // one.
    auto cb = std::move(onLoad);
    onLoad = nullptr;
    cb(s == State::Ready);
  }
}

void Image::reload() {
  if (state_ != State::Lost) return;
  state_ = State::Pending;
  markDirty();
}

void Image::setPixels(std::shared_ptr<const PixelBuffer> pixels) {
  pixels_ = std::move(pixels);
  rendererData.reset();
  // Needed here because setState() returns early when the image was Ready already.
  markDirty();
  setState(pixels_ ? State::Ready : State::Failed);
}

Text::Text(Fonts& fonts, std::string text, const Font& font, float size, float wrapWidth,
           Align align)
    : DisplayObject(ObjectKind::Text),
      align_(align),
      size_(size),
      wrap_(wrapWidth),
      fonts_(fonts),
      text_(std::move(text)),
      font_(fonts.shared(font)) {
  setFill(colors::black);
  measure();
}

void Text::setText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  ++revision_;
  measure();
  markDirty();
}

void Text::measure() {
  if (wrap_ <= 0 && !text_.empty() && text_.find('\n') == std::string::npos) {
    // One line: as high as the face's line, whatever it says.
    setSize(0, fonts_.lineHeight(*font_, size_));
    // Has to follow setSize(), which clears the pending flag; the 0 given there only holds the
    // place.
    deferWidth();
    return;
  }
  TextSize s = fonts_.measure(*font_, size_, text_, wrap_);
  // A wrapped text is as wide as its wrap width even if its lines are shorter, which keeps the
  // alignment box fixed.
  setSize(wrap_ > 0 ? wrap_ : s.w, s.h);
}

void Text::settleWidth() const {
  const TextSize s = fonts_.measure(*font_, size_, text_, 0);
  DRN_DEBUG_CHECK(s.h == height(), "a line's height is its face's");
  settledWidth(s.w);
}

Stage::Stage() {
  name = "stage";
}

Stage::~Stage() {
  // Children first, so their destructors still see a live stage pointer chain end.
  removeAllChildren();
  // Removing the children only moved them here through bury().
  graveyard_.clear();
}

void Stage::setBackground(Color c) {
  if (c == background_) return;
  background_ = c;
  dirty_ = true;
}

void Stage::bury(std::unique_ptr<DisplayObject> object) {
  dirty_ = true;
  graveyard_.push_back(std::move(object));
}

// Frees what bury() has held. Call it after a dispatch has returned, since a handler that removed
// its own object is still running until then.
void Stage::collect() {
  graveyard_.clear();
}

}  // namespace drn
