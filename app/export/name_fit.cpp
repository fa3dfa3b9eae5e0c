#include "app/export/name_fit.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/display/display_object.h"
#include "platform/text/fonts.h"

namespace drn {
namespace {

constexpr const char* kEllipsis = "...";

// Byte offsets where a code point of the UTF-8 text `s` starts, and its end.
std::vector<size_t> codePointStarts(const std::string& s) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xc0) != 0x80) starts.push_back(i);
  starts.push_back(s.size());
  return starts;
}

}  // namespace

void fitName(Text& name, float room) {
  if (name.width() <= room || name.width() <= 0) return;
  const float scale = std::max(kNameMinScale, room / name.width());
  name.setScale(scale, scale);
  if (name.width() * scale <= room) return;

  // The longest start of the name that fits with the ellipsis, found by halving.
  const std::string full = name.text();
  const std::vector<size_t> starts = codePointStarts(full);
  auto widthOf = [&](size_t codePoints) {
    const std::string cut = full.substr(0, starts[codePoints]) + kEllipsis;
    return name.fonts().measure(name.font(), name.fontSize(), cut, 0).w * scale;
  };
  size_t lo = 0, hi = starts.size() - 1;  // widthOf(lo) fits or lo is 0; hi does not fit
  while (hi - lo > 1) {
    const size_t mid = (lo + hi) / 2;
    (widthOf(mid) <= room ? lo : hi) = mid;
  }
  name.setText(full.substr(0, starts[lo]) + kEllipsis);
}

}  // namespace drn
