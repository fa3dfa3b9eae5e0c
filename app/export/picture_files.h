#pragma once
// PNG files that appear whole or not at all: each is encoded into a sibling of its final path,
// and all of them are renamed into place only once every one has been written. Whatever was
// written is removed if they are never committed. Encoding takes far longer than drawing, so each
// picture is encoded on a thread of its own while the next one is drawn.
#include <future>
#include <memory>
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

  // At most this many pictures are held for encoding at once (each up to 8192 x 8192 pixels).
  static constexpr size_t kEncodesInFlight = 4;

  // Starts encoding `pixels` for `finalPath`, first waiting for the oldest encoding when
  // kEncodesInFlight are under way. Returns an error message (of this one or of one waited
  // for), empty on success.
  std::string add(const std::string& finalPath, std::shared_ptr<const PixelBuffer> pixels);
  // Waits for every encoding, then renames every sibling into place. Returns an error message,
  // empty on success.
  std::string commit();

 private:
  struct Pending {
    std::string sibling, finalPath;
    std::future<std::string> encoded;  // the error message, empty on success
  };
  std::string waitFor(Pending& p);
  std::vector<Pending> pending_;
};

// Whether a file can be made in the directory `path` would be written to; an error message if not.
std::string checkWritableBeside(const std::string& path);

}  // namespace drn
