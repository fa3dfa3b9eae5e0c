#pragma once
// Whole-file reads and writes that are safe to aim at a path someone else may have planted
// something at: a read opens only a regular file and never waits on a FIFO or a device, and a
// write never goes through what is already at the path.
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace drn {

struct ReadOutcome {
  bool ok = false;
  std::string data;
  std::string error;  // the platform's message, or why the file was refused
};

// The whole file at `path`, when it is a regular file of at most `maxBytes`. A link is followed
// only when `followLinks`.
ReadOutcome readRegularFile(const std::string& path,
                            size_t maxBytes = std::numeric_limits<size_t>::max(),
                            bool followLinks = true);

struct WriteOutcome {
  enum class Stage { Done, Open, Write } stage = Stage::Done;
  std::string error;  // the platform's message when not Done
  explicit operator bool() const { return stage == Stage::Done; }
};

// Replaces the file at `path` with `data`: a hidden sibling is written and flushed to the disk,
// then renamed over the path, and the directory is flushed so the rename survives a power cut.
// A reader, or a crash at any moment, sees the old file whole or the new one whole; a link or a
// hard link at the path (or at the sibling's name) is replaced, never written through. Open: the
// sibling could not be created; Write: writing, flushing or the rename failed.
WriteOutcome replaceFile(const std::string& path, std::string_view data);

}  // namespace drn
