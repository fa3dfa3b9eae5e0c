#pragma once
// Who the app on the engine is, as the engine needs to know it. The engine spells nothing of the
// app itself: the app hands this over through the host's options.
#include <string>

namespace drn {

struct AppIdentity {
  std::string name;    // as shown: the window's title, the platform's app name, the cache tag
  std::string folder;  // the name of its folders under the user's data and cache homes
  // What its own environment variables start with ("APP_"): its settings, kept from the
  // programs it starts. Empty: none is kept back.
  std::string environmentPrefix;
};

}  // namespace drn
