#pragma once
// What the build fixes: the logical screen, the frame rate, the picture suffixes, name and version.
// Everything that needs one of these reads it from here; the host gets them from the app's
// composition root (app/host_options.h).
#include <string_view>

#include "platform/runtime/app_identity.h"

namespace drn {
struct ContentArea;
}  // namespace drn

namespace drn::config {

inline constexpr float contentWidth = 320;
inline constexpr float contentHeight = 480;
inline constexpr const char* scale = "letterbox";
inline constexpr const char* xAlign = "center";
inline constexpr const char* yAlign = "center";
inline constexpr int fps = 60;
// Picture variants: the suffix is used from this many device pixels per content unit.
inline constexpr struct {
  const char* suffix;
  float scale;
} imageSuffix[] = {{"@2x", 2}, {"@4x", 4}};
inline constexpr const char* appName = "Drenlowe";
inline constexpr const char* appVersion = "1.0.5";
inline constexpr const char* mode = "release";
// Where its files go under the user's homes, what its environment variables start with, and the
// name of its settings file.
inline constexpr const char* appFolder = "drenlowe";
inline constexpr const char* environmentPrefix = "DRENLOWE_";
inline constexpr const char* settingsFile = "drenlowe.conf";
// The file that marks the documents directory as the app's own. Not a cache-directory tag: the
// documents are what a backup must keep.
inline constexpr const char* documentsTagName = ".drenlowe-documents";

// The engine scales by letterbox only, and aligns at either edge or the centre.
static_assert(std::string_view(scale) == "letterbox");
constexpr bool isAlignment(std::string_view a) {
  return a == "left" || a == "top" || a == "center" || a == "right" || a == "bottom";
}
static_assert(isAlignment(xAlign) && isAlignment(yAlign));

// The content area as the engine takes it.
ContentArea contentArea();
// The app's name, folder and environment prefix, as the engine takes them.
AppIdentity appIdentity();

}  // namespace drn::config
