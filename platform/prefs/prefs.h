#pragma once
// Text preferences by category and key in one small file, rewritten atomically at every write
// (sibling file, flush, rename), so a crash leaves either the old or the new store. A missing,
// unreadable or garbled store, or one that is not a regular file of a store's size (up to 1 MiB),
// reads as no value and is never waited on.
#include <map>
#include <optional>
#include <string>

namespace drn {

class Prefs {
 public:
  explicit Prefs(std::string filePath);
  std::optional<std::string> get(const std::string& category, const std::string& key) const;
  // Written through to disk before it returns. Returns false when the file could not be written.
  bool set(const std::string& category, const std::string& key, const std::string& value);
  const std::string& filePath() const { return path_; }

  // The file format, for the store and its fuzz target: one "category<TAB>key<TAB>value" line per
  // entry, with backslash escapes for tab, newline and backslash.
  static std::map<std::pair<std::string, std::string>, std::string> parse(const std::string& text);
  static std::string serialize(
      const std::map<std::pair<std::string, std::string>, std::string>& entries);
  // Whether the file at `path` is a store as this class writes it, byte for byte.
  static bool isStoreFile(const std::string& path);

 private:
  std::string path_;
};

}  // namespace drn
