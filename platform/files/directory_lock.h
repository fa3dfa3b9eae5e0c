#pragma once
// An advisory lock on a directory, held by one process at a time: a lock file inside it, locked
// with flock(2). The kernel drops the lock when the holder's descriptor closes, so a process that
// dies (even killed) never leaves the directory locked; the lock file itself is left in place.
#include <memory>
#include <string>

namespace drn {

class DirectoryLock {
 public:
  enum class Wait { No, Yes };
  static constexpr const char* kFileName = ".lock";

  // Takes the lock on `directory` (which must exist). With Wait::No a lock held by another
  // process fails at once. A lock file that is not a regular file (a directory, a link, a FIFO)
  // is a failure, never opened through or waited on. On failure returns nothing and sets `error` to
  // a message naming the directory; `heldElsewhere` tells a lock held by another process from any
  // other failure.
  static std::unique_ptr<DirectoryLock> acquire(const std::string& directory, Wait wait,
                                                std::string& error, bool* heldElsewhere = nullptr);

  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  const std::string& directory() const { return directory_; }

 private:
  DirectoryLock(std::string directory, int fd) : directory_(std::move(directory)), fd_(fd) {}
  std::string directory_;
  int fd_;
};

}  // namespace drn
