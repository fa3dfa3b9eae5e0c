#pragma once
// What an app asks of its logical screen: the content area's size in units, where it sits in the
// margins its letterbox scaling leaves, and the picture variants it ships by density. The host
// passes the app's choice down; the engine has none of its own.
#include <string>
#include <vector>

namespace drn {

// Where the content area sits in a margin: at its start (left or top), centred, or at its end.
enum class ContentAlign { Start, Centre, End };

struct PictureSuffix {
  std::string suffix;  // before the file's extension, such as "@2x"
  float scale = 1;     // used from this many device pixels per content unit
};

struct ContentArea {
  float width = 0, height = 0;  // in content units; a display needs both above 0
  ContentAlign alignX = ContentAlign::Centre, alignY = ContentAlign::Centre;
  std::vector<PictureSuffix> suffixes;  // any order
};

}  // namespace drn
