#pragma once
// A file that appears at its path whole or not at all: it is written into a new sibling in the
// same directory, then renamed over the path, so a reader, or a crash at any moment, sees what was
// there before or the new file whole. Every file the engine and the app write into place goes
// through here.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace drn {

// Writes all of `data` to `fd`, again after an interruption or a short write. False (errno set)
// when the system refuses.
bool writeFully(int fd, std::string_view data);

class AtomicFile {
 public:
  // Whether the file and its name are flushed to the disk, so that they survive a power cut.
  enum class Durability { Flushed, Cached };

  AtomicFile() = default;
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Removes the sibling unless it was put in place.
  ~AtomicFile();

  // Makes the sibling `sibling` (a new file, never one already there nor through a link) for the
  // file at `path`, with `mode` less the process's file-creation mask, as any new file gets. False
  // (with `error()`; errno EEXIST when the name is taken) when it cannot.
  bool create(const std::string& path, const std::string& sibling, mode_t mode);
  // Goes on writing at the end of `sibling`, a regular file of `size` bytes kept earlier (keep())
  // for the file at `path`, never through a link. False (with `error()`) otherwise.
  bool reopen(const std::string& path, const std::string& sibling, int64_t size);
  // Closes the sibling and leaves it where it is, no longer this object's to remove: its path,
  // for a later writer to reopen. Empty when there is none or closing fails (it is removed then).
  std::string keep();

  bool write(std::string_view data);
  // Ends the writing: flushes the file to the disk when Flushed, and closes it. The sibling is
  // then whole, for a check to read or a writer of its own (an encoder) to have filled.
  bool finish(Durability durability);
  // Renames the finished sibling over the path; with Flushed, the directory is flushed too.
  bool putInPlace(Durability durability);
  // Removes the sibling, whatever state it is in.
  void discard();

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  const std::string& siblingPath() const { return sibling_; }
  // The system's message for the last failure.
  const std::string& error() const { return error_; }

 private:
  bool fail(int err);

  int fd_ = -1;
  std::string path_, sibling_, error_;
};

// The directory `path` is in: "." for a bare name.
std::string directoryOf(const std::string& path);

}  // namespace drn
