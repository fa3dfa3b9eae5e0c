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

ReadOutcome readRegularFile(const std::string& path, size_t maxBytes, bool followLinks) {
  ReadOutcome out;
  // What is plainly no regular file is never opened: opening a FIFO, even without blocking, makes
  // this process a reader its writer can see.
  struct stat before {};
  if ((followLinks ? ::stat : ::lstat)(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
    out.error = "not a regular file";
    return out;
  }
  // O_NONBLOCK: should the name turn into a FIFO meanwhile, opening it for reading would otherwise
  // wait for a writer forever.
  Descriptor file{
      ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW))};
  if (file.fd < 0) {
    out.error = errno == ELOOP && !followLinks ? "not a regular file" : errorText(errno);
    return out;
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) {
    out.error = errorText(errno);
    return out;
  }
  if (!S_ISREG(st.st_mode)) {
    out.error = "not a regular file";
    return out;
  }
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    out.error = "larger than " + std::to_string(maxBytes) + " bytes";
    return out;
  }
  out.data.reserve(size_t(st.st_size));
  char buf[64 * 1024];
  for (;;) {
    ssize_t n = ::read(file.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.error = errorText(errno);
      out.data.clear();
      return out;
    }
    if (n == 0) break;
    // The file may grow while it is read.
    if (out.data.size() + size_t(n) > maxBytes) {
      out.error = "larger than " + std::to_string(maxBytes) + " bytes";
      out.data.clear();
      return out;
    }
    out.data.append(buf, size_t(n));
  }
  out.ok = true;
  return out;
}

WriteOutcome replaceFile(const std::string& path, std::string_view data) {
  using Stage = WriteOutcome::Stage;
  // A directory cannot be replaced by a file; say so before anything is written.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return {Stage::Open, errorText(EISDIR)};
  const std::string sibling = replacementSibling(path);
  // A leftover of an interrupted write, or whatever was planted there, goes first: its name is
  // removed, never opened, so the sibling is then a new file of our own.
  ::unlink(sibling.c_str());
  AtomicFile file;
  if (!file.create(path, sibling, 0600)) return {Stage::Open, file.error()};
  if (!file.write(data) || !file.putInPlace(AtomicFile::Durability::Flushed))
    return {Stage::Write, file.error()};
  return {};
}

}  // namespace drn
