#include "shop/file_utils.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/files/file_io.h"
#include "platform/native/native.h"

namespace drn {

bool doesFileExist(const Files& files, const std::string& name, BaseDir base) {
  auto path = files.pathFor(name, base);
  if (!path) return false;
  // O_NONBLOCK: a FIFO planted under the name must not stall the caller until a writer comes.
  int fd = ::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

CopyResult copyFile(const Files& files, Native& native, const std::string& srcName, BaseDir srcPath,
                    const std::string& dstName, BaseDir dstPath, bool overwrite) {
  using Kind = CopyResult::Kind;
  if (!doesFileExist(files, srcName, srcPath)) return {Kind::NoValue};
  if (!overwrite && doesFileExist(files, dstName, dstPath)) return {Kind::Kept};
  auto dst = files.pathFor(dstName, dstPath);
  if (!dst) {
    native.print("File error: invalid file name");
    return {Kind::Failed};
  }
  auto data = files.readAll(*files.pathFor(srcName, srcPath));
  if (!data) {
    native.print("Read error!");
    return {Kind::Failed};
  }
  // Through a sibling and a rename, like every file the app writes: the destination is never
  // left half written, and a link planted under its name is replaced rather than written through.
  auto replacement = openReplacement(*dst);
  if (!replacement) {
    native.print("File error: " + replacement.message());
    return {Kind::Failed};
  }
  if (!putReplacement(*replacement, *data)) {
    native.print("Write error!");
    return {Kind::Failed};
  }
  return {Kind::Copied};
}

}  // namespace drn
