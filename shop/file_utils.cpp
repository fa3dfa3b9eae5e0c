#include "shop/file_utils.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/native/native.h"

namespace drn {

bool doesFileExist(const Files& files, const std::string& name, BaseDir base) {
  auto path = files.pathFor(name, base);
  if (!path) return false;
  FILE* f = std::fopen(path->c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

CopyResult copyFile(const Files& files, Native& native, const std::string& srcName,
                    BaseDir srcPath, const std::string& dstName, BaseDir dstPath,
                    bool overwrite) {
  using Kind = CopyResult::Kind;
  if (!doesFileExist(files, srcName, srcPath)) return {Kind::NoValue};
  if (!overwrite && doesFileExist(files, dstName, dstPath)) return {Kind::Kept};
  auto dst = files.pathFor(dstName, dstPath);
  FILE* out = dst ? std::fopen(dst->c_str(), "wb") : nullptr;
  if (!out) {
    native.print(std::string("File error: ") + (dst ? std::strerror(errno) : "invalid file name"));
    return {Kind::Failed};
  }
  FILE* in = std::fopen(files.pathFor(srcName, srcPath)->c_str(), "rb");
  std::vector<char> data;
  bool readOk = in != nullptr;
  if (in) {
    char buffer[64 * 1024];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
      data.insert(data.end(), buffer, buffer + got);
    readOk = !std::ferror(in);
    std::fclose(in);
  }
  if (!readOk) {
    std::fclose(out);
    native.print("Read error!");
    return {Kind::Failed};
  }
  bool wrote = std::fwrite(data.data(), 1, data.size(), out) == data.size();
  wrote = (std::fclose(out) == 0) && wrote;
  if (!wrote) {
    native.print("Write error!");
    return {Kind::Failed};
  }
  return {Kind::Copied};
}

}  // namespace drn
