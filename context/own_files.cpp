/*
 * Builds the picture names and recognises files by them, with the same prefixes for both.
 * isOwnFile chooses the test by directory: the name first, then the content for pictures and the
 * marker, since such a name could also be somebody else's. The settings file and the history files
 * pass on their name alone.
 */
#include "context/own_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "context/config.h"
#include "platform/files/file_io.h"

namespace drn {
namespace {

constexpr std::string_view kTilePrefix = "imagebackground";
constexpr std::string_view kFeaturedPrefix = "featuredbackground";
constexpr std::string_view kHistory = kHistoryFile;
// A listing's first picture address, or the seed's text: far below this.
constexpr size_t kMaxMarkerBytes = 64 * 1024;

// Accepts the form std::to_string gives a positive number: "12" passes; "012", "0" and an empty
// text do not.
bool isNumber(std::string_view s) {
  return !s.empty() && s.front() != '0' && s.find_first_not_of("0123456789") == std::string::npos;
}

// `<prefix><N>.png`
bool isPictureName(std::string_view name, std::string_view prefix) {
  constexpr std::string_view kExtension = ".png";
  // The size test keeps the subtraction below from wrapping and demands room for a digit:
  // "imagebackground.png" is 15 + 4 = 19 characters and is refused.
  if (name.size() <= prefix.size() + kExtension.size() || !name.starts_with(prefix) ||
      !name.ends_with(kExtension))
    return false;
  return isNumber(name.substr(prefix.size(), name.size() - prefix.size() - kExtension.size()));
}

// Only a whole PNG or JPEG ever takes a picture's name; its first bytes say which it is.
bool looksLikePicture(const std::string& path) {
  // O_NONBLOCK keeps a FIFO under this name from hanging the open; O_NOFOLLOW makes a symbolic
  // link fail.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  char head[8] = {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const ssize_t n = regular ? ::read(fd, head, sizeof head) : -1;
  ::close(fd);
  const std::string_view bytes(head, n > 0 ? size_t(n) : 0);
  return bytes.starts_with("\x89PNG\r\n\x1a\n") || bytes.starts_with("\xff\xd8\xff");
}

bool isMarker(const std::string& path) {
  auto read = readRegularFile(path, kMaxMarkerBytes, false);
  // The explicit length 3 keeps the NUL in the set, which a plain C string would lose. An empty
  // file passes.
  return read && read->find_first_of(std::string_view("\n\r\0", 3)) == std::string::npos;
}

bool isHistoryName(std::string_view name) {
  if (!name.starts_with(kHistory)) return false;
  const std::string_view rest = name.substr(kHistory.size());
  if (rest.empty() || rest == "-wal" || rest == "-shm" || rest == "-journal") return true;
  constexpr std::string_view kSetAside = ".corrupt-";
  return rest.starts_with(kSetAside) && rest.size() > kSetAside.size() &&
         rest.find('/') == std::string_view::npos;
}

}  // namespace

std::string tilePictureFile(int n) {
  return std::string(kTilePrefix) + std::to_string(n) + ".png";
}

std::string featuredPictureFile(int n) {
  return std::string(kFeaturedPrefix) + std::to_string(n) + ".png";
}

bool isOwnFile(BaseDir base, const DirEntry& entry, const std::string& path) {
  if (entry.type != DirEntry::Type::File) return false;
  const std::string_view name = entry.name;
  switch (base) {
    case BaseDir::Temporary:
      return (isPictureName(name, kTilePrefix) || isPictureName(name, kFeaturedPrefix)) &&
             looksLikePicture(path);
    case BaseDir::Documents:
      if (name == kMarkerFile) return isMarker(path);
      return name == config::settingsFile || isHistoryName(name);
    case BaseDir::Resources:
      return false;
  }
  return false;
}

}  // namespace drn
