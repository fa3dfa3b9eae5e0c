#pragma once
// Helpers for driving the dashboard and its overlays through a whole TestApp.
#include <gtest/gtest.h>

#include <string>

#include "platform/display/display.h"
#include "platform/native/native.h"
#include "platform/scene/scene_manager.h"
#include "platform/scroll/scroll_view.h"
#include "tests/support/test_app.h"

namespace drn::test {

inline Point centreOf(const DisplayObject& o) {
  const Rect2 b = o.contentBounds();
  return {b.x + b.w / 2, b.y + b.h / 2};
}

// Taps the middle of the named object; false when there is none.
inline bool tapNamed(TestApp& t, const std::string& name) {
  DisplayObject* o = t.find(name);
  if (!o) return false;
  const Point c = centreOf(*o);
  t.tap(c.x, c.y);
  return true;
}

inline ScrollView& listOf(TestApp& t) {
  return *t.state().scrollView.get();
}

// Scrolls the list so that tile N's centre sits in the middle of the list; returns that point.
inline Point bringTileIntoView(TestApp& t, int n) {
  ScrollView& list = listOf(t);
  DisplayObject* box = t.find("ghostBox" + std::to_string(n));
  EXPECT_NE(box, nullptr) << "no tile " << n;
  if (!box) return {};
  list.scrollTo(box->y() - list.height() / 2);
  t.host().pump();
  return centreOf(*box);
}

inline void tapTile(TestApp& t, int n) {
  const Point c = bringTileIntoView(t, n);
  t.tap(c.x, c.y);
}

// Lets an overlay's 200 ms effect run out and the pictures and blur it started finish.
inline void settle(TestApp& t) {
  t.advance(250);
  EXPECT_TRUE(t.waitFor([&] { return t.p().display.pendingWork() == 0; }));
}

inline std::string overlayName(TestApp& t) {
  Scene* o = t.p().scenes.overlay();
  return o ? o->name() : std::string();
}

// Closes whichever overlay is open with its close button and lets the fade end.
inline void closeOverlay(TestApp& t) {
  EXPECT_TRUE(tapNamed(t, "buttonBack"));
  settle(t);
}

inline Text* textNamed(TestApp& t, const std::string& name) {
  return dynamic_cast<Text*>(t.find(name));
}

inline int countNamed(DisplayObject& o, const std::string& name) {
  int n = o.name == name;
  for (const auto& c : o.children()) n += countNamed(*c, name);
  return n;
}

}  // namespace drn::test
