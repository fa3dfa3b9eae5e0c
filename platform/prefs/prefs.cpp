#include "platform/prefs/prefs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace drn {

namespace {

using Entries = std::map<std::pair<std::string, std::string>, std::string>;

void appendEscaped(std::string& out, const std::string& field) {
  for (char c : field) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
}

// Splits one line into its unescaped fields; nothing when an escape is unknown or unfinished.
std::optional<std::vector<std::string>> splitLine(std::string_view line) {
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\t') {
      fields.emplace_back();
    } else if (c == '\\') {
      if (++i == line.size()) return std::nullopt;
      switch (line[i]) {
        case 't':
          fields.back() += '\t';
          break;
        case 'n':
          fields.back() += '\n';
          break;
        case '\\':
          fields.back() += '\\';
          break;
        default:
          return std::nullopt;
      }
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::optional<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string data;
  char buf[16 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    data.append(buf, size_t(n));
  }
  ::close(fd);
  return data;
}

bool writeFully(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

std::string parentDir(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Replaces the file at `path` with `data` so that a reader (or a crash at any moment) sees either
// the old file whole or the new one whole: write a sibling, flush it to the disk, rename it over
// the store, then flush the directory so the rename itself survives a power cut.
bool replaceAtomically(const std::string& path, const std::string& data) {
  std::string sibling = path + ".tmp";
  int fd = ::open(sibling.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = writeFully(fd, data) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(sibling.c_str(), path.c_str()) != 0) {
    ::unlink(sibling.c_str());
    return false;
  }
  int dir = ::open(parentDir(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace

Prefs::Prefs(std::string filePath) : path_(std::move(filePath)) {}

Entries Prefs::parse(const std::string& text) {
  Entries entries;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    // A line that does not have exactly three well-formed fields is not an entry.
    auto fields = splitLine(line);
    if (!fields || fields->size() != 3) continue;
    entries[{std::move((*fields)[0]), std::move((*fields)[1])}] = std::move((*fields)[2]);
  }
  return entries;
}

std::string Prefs::serialize(const Entries& entries) {
  std::string out;
  for (const auto& [where, value] : entries) {
    appendEscaped(out, where.first);
    out += '\t';
    appendEscaped(out, where.second);
    out += '\t';
    appendEscaped(out, value);
    out += '\n';
  }
  return out;
}

std::optional<std::string> Prefs::get(const std::string& category, const std::string& key) const {
  auto text = readFile(path_);
  if (!text) return std::nullopt;
  Entries entries = parse(*text);
  auto it = entries.find({category, key});
  if (it == entries.end()) return std::nullopt;
  return it->second;
}

bool Prefs::set(const std::string& category, const std::string& key, const std::string& value) {
  Entries entries = parse(readFile(path_).value_or(std::string()));
  entries[{category, key}] = value;
  return replaceAtomically(path_, serialize(entries));
}

}  // namespace drn
