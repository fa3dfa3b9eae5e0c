#pragma once
// What the app treats as a web address, wherever one comes from (settings, a listing, a link to
// open): an http or https address, scheme in any case, with something after the scheme and no
// whitespace or control characters, so that it reaches a request or a browser as one plain
// argument.
#include <string>

namespace drn {

bool isWebAddress(const std::string& url);
// The same, https only.
bool isSecureWebAddress(const std::string& url);

}  // namespace drn
