#include "platform/input/hit_test.h"

#include "platform/display/stage.h"

namespace drn {
namespace {

struct Search {
  Point point;
  HitWant want;
  std::vector<Handle<DisplayObject>> found;

  bool wanted(const DisplayObject& o) const {
    return want == HitWant::Touch ? static_cast<bool>(o.onTouch) : static_cast<bool>(o.onWheel);
  }

  // `shown`: every ancestor is visible and none is fully transparent.
  void visit(DisplayObject& o, bool shown) {
    // A leaf that takes nothing has nothing to find: its box (a text's measured width) is not
    // worked out for it.
    if (o.children().empty() && !wanted(o)) return;
    shown = shown && o.visible() && o.alpha() > 0;
    bool inside = o.contentBounds().contains(point);
    if (o.touchChildren && (inside || !o.clipsChildren())) {
      const auto& kids = o.children();
      for (size_t i = kids.size(); i-- > 0;) visit(*kids[i], shown);
    }
    if (inside && wanted(o) && (shown || o.hitTestable)) found.push_back(o.handle());
  }

  // Walks only the chain from a stage child down to `root`, then the whole of `root`: the
  // ancestors' own handlers are not offered the touch, but their clipping and visibility count.
  void visitTowards(DisplayObject& root) {
    std::vector<DisplayObject*> chain;
    for (DisplayObject* o = root.parent(); o && o->parent(); o = o->parent()) chain.push_back(o);
    bool shown = true;
    for (size_t i = chain.size(); i-- > 0;) {
      DisplayObject& a = *chain[i];
      if (!a.touchChildren) return;
      if (a.clipsChildren() && !a.contentBounds().contains(point)) return;
      shown = shown && a.visible() && a.alpha() > 0;
    }
    visit(root, shown);
  }
};

const DisplayObject* topLevelOf(const DisplayObject& o, const Stage& stage) {
  const DisplayObject* top = &o;
  while (top->parent() && top->parent() != &stage) top = top->parent();
  return top->parent() == &stage ? top : nullptr;
}

}  // namespace

std::vector<Handle<DisplayObject>> hitTest(Stage& stage, Point point, DisplayObject* modalRoot,
                                           HitWant want) {
  Search s{point, want, {}};
  const DisplayObject* modalTop = modalRoot ? topLevelOf(*modalRoot, stage) : nullptr;
  const auto& kids = stage.children();
  for (size_t i = kids.size(); i-- > 0;) {
    DisplayObject& child = *kids[i];
    if (modalTop && &child == modalTop) {
      if (modalRoot == &child)
        s.visit(child, true);
      else
        s.visitTowards(*modalRoot);
      break;  // nothing beneath a modal root is offered the touch
    }
    s.visit(child, true);
  }
  return std::move(s.found);
}

}  // namespace drn
