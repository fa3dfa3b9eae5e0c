#include <cstdio>

#include "platform/native/native.h"

namespace drn {

// The sink belongs to the event thread like everything the app does, so it takes no lock.

void LogSink::keep(std::string_view line) {
  std::string shortened;
  if (line.size() > kKeptLineBytes) {
    shortened = std::string(line.substr(0, kKeptLineBytes)) + "... (" +
                std::to_string(line.size()) + " bytes)";
    line = shortened;
  }
  if (kept_.empty() || kept_.back().bytes() + line.size() > kKeptBlockBytes)
    kept_.emplace_back(kKeptBlockBytes);
  kept_.back().add(line);
  ++keptLines_;
  keptBytes_ += line.size();
  while (keptLines_ > kKeptLines || keptBytes_ > kKeptBytes) dropOldest();
}

void LogSink::dropOldest() {
  keptBytes_ -= kept_.front()[frontDropped_].size();
  --keptLines_;
  ++dropped_;
  if (++frontDropped_ == kept_.front().size()) {
    kept_.pop_front();
    frontDropped_ = 0;
  }
}

void LogSink::echo(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

void LogSink::write(const std::string& line) {
  keep(line);
  if (echo_) {
    echo(line);
    // Flushed per line so that a script watching the output sees each line as it happens.
    std::fflush(stdout);
  }
  if (onLine) onLine(line);
}

void LogSink::writeAll(LineBlock lines) {
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string_view line = lines[k];
    if (echo_) echo(line);
    if (onLine) onLine(std::string(line));
    keep(line);
  }
  if (echo_) std::fflush(stdout);
}

std::vector<std::string> LogSink::lines() const {
  std::vector<std::string> out;
  out.reserve(keptLines_);
  forEachSince(dropped_, [&out](std::string_view line) { out.emplace_back(line); });
  return out;
}

void LogSink::forEachSince(size_t from, const std::function<void(std::string_view)>& fn) const {
  // Kept line k (from the oldest kept) is line k + frontDropped_ of the blocks together.
  size_t skip = (from > dropped_ ? from - dropped_ : 0) + frontDropped_;
  for (const LineBlock& block : kept_) {
    if (skip >= block.size()) {
      skip -= block.size();
      continue;
    }
    for (size_t k = skip; k < block.size(); ++k) fn(block[k]);
    skip = 0;
  }
}

bool LogSink::contains(std::string_view text) const {
  bool found = false;
  forEachSince(0, [&](std::string_view line) {
    found = found || line.find(text) != std::string_view::npos;
  });
  return found;
}

int LogSink::count(std::string_view exactLine) const {
  int n = 0;
  forEachSince(0, [&](std::string_view line) { n += line == exactLine; });
  return n;
}

}  // namespace drn
