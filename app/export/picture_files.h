#pragma once
// PNG files that appear whole or not at all: each is encoded into a sibling of its final path,
// and all of them are renamed into place only once every one has been written. Whatever was
// written is removed if they are never committed.
#include <string>
#include <vector>

namespace drn {

struct PixelBuffer;

class PictureFiles {
 public:
  PictureFiles() = default;
  ~PictureFiles();
  PictureFiles(const PictureFiles&) = delete;
  PictureFiles& operator=(const PictureFiles&) = delete;

  // Encodes `pixels` for `finalPath`. Returns an error message, empty on success.
  std::string add(const std::string& finalPath, const PixelBuffer& pixels);
  // Renames every sibling into place. Returns an error message, empty on success.
  std::string commit();

 private:
  struct Pending {
    std::string sibling, finalPath;
  };
  std::vector<Pending> pending_;
};

// Whether a file can be made in the directory `path` would be written to; an error message if not.
std::string checkWritableBeside(const std::string& path);

}  // namespace drn
