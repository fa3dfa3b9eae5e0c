#pragma once
// The dashboard's item tiles: one full-width square per shop item in the list container, built
// from the stored pictures at once or slot by slot as the pictures download.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "platform/display/color.h"
#include "platform/display/display_object.h"
#include "shop/tile_builder.h"

namespace drn {

class DisplayObject;
class ScrollView;
struct TouchEvent;

class DashboardTiles final : public TileBuilder {
 public:
  // `open` runs when a tap on an openable tile ends (the dashboard's `blur`).
  DashboardTiles(AppContext& ctx, std::function<void()> open);

  void resetTiles() override;
  void buildCachedTile(int n, const std::string& picturePath) override;
  void makeSlot(int n) override;
  void addSpacer(int lastN) override;
  void placeDownloaded(int n, const std::string& picturePath, int width, int height) override;
  void setStatusText(int n, const std::string& text) override;
  void restorePicture(int n) override;

  // Centre of tile N in the list's content: W/2 for the first, one W plus 5 lower for each next.
  static float tileCentreY(float w, int n);

  // The history's marks on tile N, drawn over its picture: a small star in the top-right corner
  // while its item is wished and, when `showNewMarks` is set, "NEW" in the top-left corner for an
  // item not seen on an earlier UTC day. Redrawn for every tile built so far by refreshMarks().
  void refreshMarks(int n);
  void refreshMarks();
  bool showNewMarks = false;

 private:
  struct Labels {
    DisplayObject *nameBand, *name, *priceBand, *price;
    Image* currencyIcon;
  };
  ScrollView* list() const;
  // What every tile uses alike, made once.
  const Font& font();
  const SharedText& currencyIconPath();
  DisplayObject& placeholder(int n, Color tint);
  DisplayObject& loadingText(int n);
  // Name band, name, price band, price and currency icon, placed from tile N's centre, inserted
  // in that order.
  Labels addLabels(int n);
  // Registers the tap relay handler that opens the item and, when `wishable`, the long press that
  // wishes it (the placeholder's: each tile has one).
  void makeOpenable(DisplayObject& object, bool wishable);
  // A long press (or a right click) on a tile: its item goes on the wish list or off it.
  void toggleWish(const TouchEvent& e);
  // Sets `i` to the touched object's item index: the first step of every relay handler, so it
  // runs on every phase of a touch on a tile and claims nothing.
  void gotIndex(const TouchEvent& e);
  // Whether an object of the list's content lies within what the list shows now, widened by
  // `margin` list heights above and below (kNearMargin: where a frame asks for pictures).
  bool showsNow(const DisplayObject& object, float margin = 0) const;
  // Keeps tile N's picture (of either build) to draw it anew when its file is lost and back.
  void keepPicture(int n, Image& picture);

  AppContext& ctx_;
  std::function<void()> open_;
  std::vector<Handle<Image>> pictures_;  // [N - 1]
  // Index N - 1: the group of tile N's marks, if it has any.
  std::vector<Handle<DisplayObject>> marks_;
  std::optional<Font> font_;
  // One text for every tile's icon.
  SharedText currencyIconPath_;
};

}  // namespace drn
