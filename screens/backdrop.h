#pragma once
// The blurred backdrop laid over the dashboard while an overlay is open: at most one exists, held
// in `capture`.
#include "context/app_context.h"

namespace drn {

class Group;

// Captures the screen, centres it on the content centre, blurs it and puts it on top of `view`.
// Does nothing when a backdrop already exists.
void makeBackdrop(AppContext& ctx, Group& view);
// Takes the backdrop out of the dashboard and forgets it.
void removeBackdrop(AppContext& ctx);

}  // namespace drn
