#pragma once
// Whole-file reads and writes that are safe to aim at a path someone else may have planted
// something at: a read opens only a regular file and never waits on a FIFO or a device, and a
// write never goes through what is already at the path.
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "platform/files/atomic_file.h"
#include "platform/runtime/result.h"

namespace drn {

// The whole file at `path`, when it is a regular file of at most `maxBytes`. A link is followed
// only when `followLinks`. The error is the platform's message (System), or why the file was
// refused (Invalid: not a regular file, or too large).
Result<std::string> readRegularFile(const std::string& path,
                                    size_t maxBytes = std::numeric_limits<size_t>::max(),
                                    bool followLinks = true);

// Replaces the file at `path` with `data`: a hidden sibling is written and flushed to the disk,
// then renamed over the path, and the directory is flushed so the rename survives a power cut.
// A reader, or a crash at any moment, sees the old file whole or the new one whole; a link or a
// hard link at the path (or at the sibling's name) is replaced, never written through. The two
// steps, for a caller that tells their failures apart:
//   openReplacement   the sibling, made new; fails when it cannot be (or `path` is a directory)
//   putReplacement    writes `data` into it, flushes it and renames it over the path
Result<Done> replaceFile(const std::string& path, std::string_view data);
Result<AtomicFile> openReplacement(const std::string& path);
Result<Done> putReplacement(AtomicFile& file, std::string_view data);

}  // namespace drn
