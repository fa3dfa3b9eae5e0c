#pragma once
// Opening an address in the desktop's browser.
#include <string>

namespace drn {

// An http or https address (scheme in any case) with something after the scheme and no
// whitespace or control characters, so that it reaches the browser as one plain argument.
bool isBrowsableURL(const std::string& url);

// Starts "xdg-open URL" without a shell and without waiting for it, in the app's environment less
// its own settings (the variables starting with `environmentPrefix`); the child is reaped off the
// calling thread. False when it could not be started.
bool launchDesktopBrowser(const std::string& url, const std::string& environmentPrefix);

}  // namespace drn
