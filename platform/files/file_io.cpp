#include "platform/files/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/atomic_file.h"

namespace drn {

namespace {

std::string errorText(int err) {
  return std::strerror(err);
}

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// The hidden sibling a replacement is written into before the rename.
std::string replacementSibling(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return dir + "." + name + ".new";
}

}  // namespace

Result<std::string> readRegularFile(const std::string& path, size_t maxBytes, bool followLinks) {
  const Error notRegular{ErrorKind::Invalid, "not a regular file"};
  const Error tooLarge{ErrorKind::Invalid, "larger than " + std::to_string(maxBytes) + " bytes"};
  // What is plainly no regular file is never opened: opening a FIFO, even without blocking, makes
  // this process a reader its writer can see.
  struct stat before {};
  if ((followLinks ? ::stat : ::lstat)(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode))
    return notRegular;
  // O_NONBLOCK: should the name turn into a FIFO meanwhile, opening it for reading would otherwise
  // wait for a writer forever.
  Descriptor file{
      ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW))};
  if (file.fd < 0) {
    if (errno == ELOOP && !followLinks) return notRegular;
    return Error{ErrorKind::System, errorText(errno)};
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return Error{ErrorKind::System, errorText(errno)};
  if (!S_ISREG(st.st_mode)) return notRegular;
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) return tooLarge;
  std::string data;
  data.reserve(size_t(st.st_size));
  char buf[64 * 1024];
  for (;;) {
    ssize_t n = ::read(file.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{ErrorKind::System, errorText(errno)};
    if (n == 0) break;
    // The file may grow while it is read.
    if (data.size() + size_t(n) > maxBytes) return tooLarge;
    data.append(buf, size_t(n));
  }
  return data;
}

Result<AtomicFile> openReplacement(const std::string& path) {
  // A directory cannot be replaced by a file; say so before anything is written.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return Error{ErrorKind::System, errorText(EISDIR)};
  const std::string sibling = replacementSibling(path);
  // A leftover of an interrupted write, or whatever was planted there, goes first: its name is
  // removed, never opened, so the sibling is then a new file of our own.
  ::unlink(sibling.c_str());
  AtomicFile file;
  if (!file.create(path, sibling, 0600)) return Error{ErrorKind::System, file.error()};
  return file;
}

Result<Done> putReplacement(AtomicFile& file, std::string_view data) {
  if (!file.write(data) || !file.putInPlace(AtomicFile::Durability::Flushed))
    return Error{ErrorKind::System, file.error()};
  return Done{};
}

Result<Done> replaceFile(const std::string& path, std::string_view data) {
  auto file = openReplacement(path);
  if (!file) return file.error();
  return putReplacement(*file, data);
}

}  // namespace drn
