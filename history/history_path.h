#pragma once
// Where the history lives: the documents directory the app's files accepted, or nowhere.
#include <string>

#include "context/own_files.h"
#include "platform/files/files.h"

namespace drn {

// Empty when the documents directory is not usable: the history is then off.
inline std::string historyPath(const Files& files) {
  if (!files.usable(BaseDir::Documents)) return {};
  return files.pathFor(kHistoryFile, BaseDir::Documents).value_or("");
}

}  // namespace drn
