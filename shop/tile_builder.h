#pragma once
// What the image cache needs of the dashboard's tiles. The cache decides which files are read or
// requested and when; the dashboard decides how tiles look and what touching them does.
#include <functional>
#include <memory>
#include <string>

namespace drn {

class Image;

enum class TileTint { Download, Cache };

class TileBuilder {
 public:
  virtual ~TileBuilder() = default;
  // Empties the per-item lists before a builder runs.
  virtual void resetTiles() = 0;
  // Build from cache, item N: the whole tile at once, its picture from `picturePath`.
  virtual void buildCachedTile(int n, const std::string& picturePath) = 0;
  // Build by download, item N: the placeholder and its "Loading..." text.
  virtual void makeSlot(int n) = 0;
  // The white spacer below the last tile; `lastN` is the number of items.
  virtual void addSpacer(int lastN) = 0;
  // Tile N's picture, `width` x `height` pixels by its header, has been stored at `picturePath`:
  // fly it into its tile, add the labels, make the tile open its item.
  virtual void placeDownloaded(int n, const std::string& picturePath, int width, int height) = 0;
  // Replaces tile N's status text.
  virtual void setStatusText(int n, const std::string& text) = 0;
  // Tile N's picture file, lost from under a picture on screen, has been stored again: the
  // picture is drawn anew where it stands.
  virtual void restorePicture(int /*n*/) {}

  // Set by whoever fetches the pictures: run when tile N's picture has let its pixels go and its
  // file no longer gives them back. The tile shows its placeholder meanwhile.
  std::function<void(int n)> pictureLost;
};

}  // namespace drn
