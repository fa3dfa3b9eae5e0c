#pragma once
// The file a download writes into: a hidden sibling of the target in the same directory, so the
// rename that publishes it is atomic and an earlier file of that name survives any failure.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/atomic_file.h"

namespace drn {

class DownloadFile {
 public:
  DownloadFile() = default;
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~DownloadFile();

  // Creates `.<filename>.part-<serial>` beside the target. False (with `error()`) when it cannot.
  bool open(const std::string& directory, const std::string& filename, uint64_t serial);
  // Goes on writing at the end of `tempPath`, kept earlier (keep()) for the same target, when it
  // is still a regular file of `size` bytes and not a link. False (with `error()`) otherwise.
  bool reopen(const std::string& directory, const std::string& filename,
              const std::string& tempPath, int64_t size);
  // Closes the temporary file and leaves it in place, for a later download to go on with; its
  // path, or empty (and the file removed) when it cannot be kept.
  std::string keep();
  // Bytes in the file so far, those still being gathered included.
  int64_t size() const { return written_ + static_cast<int64_t>(pending_.size()); }
  // Bytes handed to the file so far: another reader of it finds these.
  int64_t handedOver() const { return written_; }
  // The temporary file's path.
  const std::string& tempPath() const { return file_.siblingPath(); }
  bool write(const char* data, size_t size);
  // Hands the last bytes to the file and closes it, keeping its temporary name: a body waiting
  // for its check holds no descriptor. False (with `error()`) when that fails.
  bool finishWriting();
  // Closes the file (if still open) and renames it over the target. False (with `error()`) when
  // either fails; the body is gone then.
  bool commit();
  void discard();

  const std::string& targetPath() const { return target_; }
  const std::string& error() const { return error_; }

 private:
  static constexpr size_t kGatherBytes = 64 * 1024;
  bool flush();
  bool writeThrough(const char* data, size_t size);

  AtomicFile file_;
  int64_t written_ = 0;        // handed to the file
  std::vector<char> pending_;  // written but not yet handed to the file
  std::string target_;
  std::string error_;
};

// Whether `name` is one DownloadFile::open makes: `.<filename>.part-<serial>[-<attempt>]`.
bool isPartialDownloadName(const std::string& name);

}  // namespace drn
