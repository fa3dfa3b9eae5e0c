#include <cstdio>

#include "platform/native/native.h"

namespace drn {

// The sink belongs to the event thread like everything the app does, so it takes no lock.

void LogSink::write(const std::string& line) {
  lines_.push_back(line);
  if (echo_) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // Flushed per line so that a script watching the output sees each line as it happens.
    std::fflush(stdout);
  }
  if (onLine) onLine(line);
}

std::vector<std::string> LogSink::lines() const {
  return lines_;
}

size_t LogSink::size() const {
  return lines_.size();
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
