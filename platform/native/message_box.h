#pragma once
// A message in the desktop's own dialog, for what goes wrong before the app has a window of its
// own to show it in (a launcher shows no standard error).
#include <string>

namespace drn {

// Blocks until the user closes it; false when no dialog could be shown (no display).
bool showErrorMessageBox(const std::string& title, const std::string& message);

}  // namespace drn
