#pragma once
// What the build fixes: the logical screen, the frame rate, the picture suffixes, name and version.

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

}  // namespace drn::config
