#pragma once
// Opening an address in the desktop's browser.
#include <string>

namespace drn {

// Starts "xdg-open URL" without a shell and without waiting for it, in the app's environment less
// its own settings (the variables starting with `environmentPrefix`); the child is reaped off the
// calling thread. False when it could not be started.
bool launchDesktopBrowser(const std::string& url, const std::string& environmentPrefix);

}  // namespace drn
