// The back key (Escape on a desktop, a phone's back key) closes the open overlay as its close
// button does: the overlay's interstitial rule, the backdrop removed at once, the 200 ms fade.
// With no overlay open it does nothing, and it never ends the app.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/runtime/event_loop.h"
#include "tests/screens/screens_fixture.h"

namespace drn {
namespace {

using test::TestApp;

// A press and a release of `key` through SDL's queue, as a keyboard's come, each in its turn.
void pressKey(TestApp& t, SDL_Keycode key) {
  for (uint32_t type : {SDL_KEYDOWN, SDL_KEYUP}) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    t.host().pump();
  }
}

struct Overlay {
  const char* name;
  void (*open)(TestApp&);
};

void openItem(TestApp& t) {
  test::tapTile(t, 1);
}
void openSettings(TestApp& t) {
  ASSERT_TRUE(test::tapNamed(t, "settingsButton"));
}

TEST(BackKey, ClosesEachOverlayAsItsCloseButtonDoes) {
  const Overlay overlays[] = {{"itemOverlay", openItem}, {"options", openSettings}};
  TestApp t;
  t.toDashboard();
  ASSERT_TRUE(t.waitForTiles());
  t.ads().loaded = true;
  for (SDL_Keycode key : {SDLK_ESCAPE, SDLK_AC_BACK}) {
    for (const Overlay& o : overlays) {
      SCOPED_TRACE(std::string(o.name) + ", " + SDL_GetKeyName(key));
      o.open(t);
      test::settle(t);
      ASSERT_EQ(test::overlayName(t), o.name);
      ASSERT_TRUE(t.state().capture);
      const int shown = t.ads().interstitialsShown;
      const int opened = t.state().adTrigger;

      pressKey(t, key);
      EXPECT_FALSE(t.state().capture) << "the backdrop goes at once";
      EXPECT_EQ(test::countNamed(t.p().display.stage(), "capture"), 0);
      EXPECT_EQ(test::overlayName(t), o.name) << "and the overlay fades";
      // The item overlay shows one at its first and every sixth closing (the first and the
      // second here), the settings overlay whenever one is loaded.
      const bool ruleShows = std::string(o.name) == "options" || opened == 1;
      EXPECT_EQ(t.ads().interstitialsShown, shown + (ruleShows ? 1 : 0));
      // A second press while it fades closes nothing more.
      pressKey(t, key);
      EXPECT_EQ(t.ads().interstitialsShown, shown + (ruleShows ? 1 : 0));
      t.advance(150);
      EXPECT_EQ(test::overlayName(t), o.name);
      t.advance(100);
      EXPECT_EQ(test::overlayName(t), "");
      EXPECT_EQ(t.state().adTrigger, opened);
    }
  }
}

TEST(BackKey, DoesNothingOnTheDashboard) {
  TestApp t;
  t.toDashboard();
  t.ads().loaded = true;
  for (SDL_Keycode key : {SDLK_ESCAPE, SDLK_AC_BACK}) pressKey(t, key);
  t.advance(300);
  EXPECT_EQ(t.p().scenes.currentName(), "mainStore");
  EXPECT_EQ(test::overlayName(t), "");
  EXPECT_EQ(t.ads().interstitialsShown, 0);
  EXPECT_FALSE(t.p().loop.quitting());
}

}  // namespace
}  // namespace drn
