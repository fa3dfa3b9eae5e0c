#pragma once
// What the demo network draws: a labelled banner and a full-screen interstitial.
#include <functional>

namespace drn {

class Fonts;
class Group;
struct ScreenMetrics;

// A 320 x 50 dark grey banner labelled "Demo ad", centred across the visible area, at its bottom
// edge (or its top for "top"). It takes the touches that land on it, as a real banner does.
void placeDemoBanner(Group& into, Fonts& fonts, const ScreenMetrics& metrics, bool atTop);

// A panel over the whole visible area that takes every touch; a tap (a touch ending on it) calls
// `onClose`.
void placeDemoInterstitial(Group& into, Fonts& fonts, const ScreenMetrics& metrics,
                           std::function<void()> onClose);

}  // namespace drn
