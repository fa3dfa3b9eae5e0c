#pragma once
// Where the history lives: the documents directory the app's files accepted, or nowhere.
#include <string>

#include "platform/files/files.h"

namespace drn {

// Empty when the documents directory is not usable: the history is then off.
inline std::string historyPath(const Files& files) {
  if (!files.usable(BaseDir::Documents)) return {};
  return files.pathFor("history.sqlite3", BaseDir::Documents).value_or("");
}

}  // namespace drn
