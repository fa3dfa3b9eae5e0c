/*
 * Converts the build's constants into the engine's types; both axes share one enum, so left and
 * top become the same value.
 */
#include "context/config.h"

#include "platform/display/content_area.h"

namespace drn::config {

namespace {

ContentAlign alignment(std::string_view a) {
  if (a == "left" || a == "top") return ContentAlign::Start;
  if (a == "right" || a == "bottom") return ContentAlign::End;
  // Another word would also end here, but the static_assert in config.h admits only the five known
  // ones.
  return ContentAlign::Centre;
}

}  // namespace

ContentArea contentArea() {
  ContentArea area;
  area.width = contentWidth;
  area.height = contentHeight;
  area.alignX = alignment(xAlign);
  area.alignY = alignment(yAlign);
  for (const auto& s : imageSuffix) area.suffixes.push_back({s.suffix, s.scale});
  return area;
}

AppIdentity appIdentity() {
  return {appName, appFolder, environmentPrefix};
}

}  // namespace drn::config
