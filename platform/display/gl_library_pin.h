#pragma once

namespace drn {

// Marks every shared library loaded so far (SDL's GL/EGL loader and the driver it brought in) as
// never to be unloaded. SDL unloads the graphics stack with the last window; the driver's
// one-time allocations are then lost, and a process that opens displays one after another (tests,
// two apps side by side) would reload and lose them each time. Idempotent.
void pinLoadedGlLibraries();

}  // namespace drn
