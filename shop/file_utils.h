#pragma once
// The app's two file utilities. A file exists when it can be opened for reading.
#include <optional>
#include <string>
#include <variant>

#include "platform/files/files.h"

namespace drn {

class Native;

bool doesFileExist(const Files& files, const std::string& name,
                   BaseDir base = BaseDir::Resources);

// The four results: no value, 1 (destination kept), false (an error, logged), 2 (copied).
struct CopyResult {
  enum class Kind { NoValue, Kept, Failed, Copied } kind = Kind::NoValue;
  bool operator==(Kind k) const { return kind == k; }
};

CopyResult copyFile(const Files& files, Native& native, const std::string& srcName,
                    BaseDir srcPath, const std::string& dstName, BaseDir dstPath,
                    bool overwrite);

}  // namespace drn
