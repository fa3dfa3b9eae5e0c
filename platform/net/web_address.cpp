/*
 * Accepts an address by its scheme prefix and a scan of its bytes, without parsing host or path.
 */
#include "platform/net/web_address.h"

#include <strings.h>

namespace drn {
namespace {

bool hasScheme(const std::string& url, const char* scheme, size_t length) {
  return url.size() > length && ::strncasecmp(url.c_str(), scheme, length) == 0;
}

bool plain(const std::string& url) {
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

}  // namespace

bool isSecureWebAddress(const std::string& url) {
  return hasScheme(url, "https://", 8) && plain(url);
}

bool isWebAddress(const std::string& url) {
  return (hasScheme(url, "http://", 7) || hasScheme(url, "https://", 8)) && plain(url);
}

}  // namespace drn
