#pragma once
// The file a download writes into: a hidden sibling of the target in the same directory, so the
// rename that publishes it is atomic and an earlier file of that name survives any failure.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace drn {

// Looks at a whole body, at `path`, before it takes its final name: empty to let it, otherwise
// why not. Runs off the event thread, on the HTTP client's check threads.
using DownloadCheck = std::function<std::string(const std::string& path)>;

class DownloadFile {
 public:
  DownloadFile() = default;
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~DownloadFile();

  // Creates `.<filename>.part-<serial>` beside the target. False (with `error()`) when it cannot.
  bool open(const std::string& directory, const std::string& filename, uint64_t serial);
  bool write(const char* data, size_t size);
  // Closes the file, lets `check` (when given) look at it, and renames it over the target. False
  // (with `error()`) when any of these fails or the check refuses; the body is gone then.
  bool commit(const DownloadCheck& check = {});
  void discard();

  const std::string& targetPath() const { return target_; }
  const std::string& error() const { return error_; }

 private:
  static constexpr size_t kGatherBytes = 64 * 1024;
  bool flush();
  bool writeFully(const char* data, size_t size);

  int fd_ = -1;
  std::vector<char> pending_;  // written but not yet handed to the file
  std::string temp_;
  std::string target_;
  std::string error_;
};

// A file name that stays inside its directory: not empty, no separator, not "." or "..".
bool isPlainFilename(const std::string& filename);

// Whether `name` is one DownloadFile::open makes: `.<filename>.part-<serial>[-<attempt>]`.
bool isPartialDownloadName(const std::string& name);

}  // namespace drn
