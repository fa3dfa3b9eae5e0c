#include <cstdio>

#include "platform/native/native.h"

namespace drn {

// The sink belongs to the event thread like everything the app does, so it takes no lock.

void LogSink::keep(std::string&& line) {
  if (line.size() > kKeptLineBytes) {
    lines_.push_back(line.substr(0, kKeptLineBytes) + "... (" + std::to_string(line.size()) +
                     " bytes)");
  } else {
    lines_.push_back(std::move(line));
  }
  keptBytes_ += lines_.back().size();
  while (lines_.size() > kKeptLines || keptBytes_ > kKeptBytes) {
    keptBytes_ -= lines_.front().size();
    lines_.pop_front();
    ++dropped_;
  }
}

void LogSink::write(const std::string& line) {
  keep(std::string(line));
  if (echo_) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // Flushed per line so that a script watching the output sees each line as it happens.
    std::fflush(stdout);
  }
  if (onLine) onLine(line);
}

void LogSink::writeAll(std::vector<std::string> lines) {
  for (std::string& line : lines) {
    if (echo_) {
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fputc('\n', stdout);
    }
    if (onLine) onLine(line);
    keep(std::move(line));
  }
  if (echo_) std::fflush(stdout);
}

std::vector<std::string> LogSink::lines() const {
  return {lines_.begin(), lines_.end()};
}

void LogSink::forEachSince(size_t from, const std::function<void(const std::string&)>& fn) const {
  for (size_t k = from > dropped_ ? from - dropped_ : 0; k < lines_.size(); ++k) fn(lines_[k]);
}

bool LogSink::contains(const std::string& text) const {
  for (const auto& l : lines_) {
    if (l.find(text) != std::string::npos) return true;
  }
  return false;
}

int LogSink::count(const std::string& exactLine) const {
  int n = 0;
  for (const auto& l : lines_) n += l == exactLine;
  return n;
}

}  // namespace drn
