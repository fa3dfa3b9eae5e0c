#pragma once
// The dashboard's header: status-bar strip, band, icon, settings button, title, the countdown's
// label and text, and the separator where the list will end.
#include <functional>

#include "context/app_context.h"

namespace drn {

class Group;

// The list container is this much shorter than the visible area; the banner sits below it.
inline constexpr float kListShortfall = 160;

// Sets `timerTextNums`. `onSettings` runs when the settings button is released.
void buildHeader(AppContext& ctx, Group& view, std::function<void()> onSettings);

}  // namespace drn
