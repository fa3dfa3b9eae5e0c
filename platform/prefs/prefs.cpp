#include "platform/prefs/prefs.h"

#include <vector>

#include "platform/files/file_io.h"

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

// A real store is a few hundred bytes; anything far past that is not one, and is not read into
// memory whole to find out.
constexpr size_t kMaxStoreBytes = 1024 * 1024;

// Only a regular file of a store's size; a link, a FIFO, a device or a huge file reads as no
// store at all (and is replaced by the next write), as a garbled one does.
std::optional<std::string> readFile(const std::string& path) {
  auto read = readRegularFile(path, kMaxStoreBytes, false);
  if (!read) return std::nullopt;
  return std::move(*read);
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

bool Prefs::isStoreFile(const std::string& path) {
  auto text = readFile(path);
  return text && serialize(parse(*text)) == *text;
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
  return static_cast<bool>(replaceFile(path_, serialize(entries)));
}

}  // namespace drn
