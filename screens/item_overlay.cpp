#include "screens/item_overlay.h"

#include "ads/ads_policy.h"
#include "platform/display/display.h"
#include "platform/widget/widgets.h"
#include "screens/brand.h"
#include "screens/overlay_closing.h"
#include "screens/overlay_scene.h"
#include "shop/file_utils.h"
#include "shop/image_cache.h"

namespace drn {
namespace {

class ItemOverlay final : public OverlayScene {
 public:
  explicit ItemOverlay(AppContext& ctx) : OverlayScene("itemOverlay"), ctx_(ctx) {}

 private:
  void create(Scene& scene, const SceneEvent&) override {
    Group& view = scene.view();
    Display& display = ctx_.p.display;
    const Common& c = ctx_.s.common;
    const int n = ctx_.s.i;
    const float w = c.fullw;

    // With neither file on disk there is no picture; a file that does not decode draws nothing.
    if (auto path = picturePath(n)) {
      auto& picture = view.add<Image>(*path, w, w);
      picture.setPosition(c.centerX, c.centerY);
      picture.name = "featuredImage";
    }

    const float bandY = c.centerY + 0.35f * w + 30;
    auto& band = view.add<Rectangle>(w - 6.6f, 30);
    band.setPosition(c.centerX, bandY);
    band.setFill({1, 1, 1, 0.25f});
    band.name = "fadeBox";

    // A missing type leaves the band empty.
    const auto& types = ctx_.s.tableType;
    auto& type = view.add<Text>(display.fonts(), types.has(n) ? types.at(n)->shown() : "",
                                brand::font(display), 22);
    type.setPosition(c.centerX, bandY);
    type.setFill(colors::black);
    type.name = "typeItem";

    addCloseButton(ctx_, view, 28, c.right - 30, bandY, itemOverlayClosing);
  }

  // The featured picture when it is on disk, else the tile picture.
  std::optional<std::string> picturePath(int n) const {
    const Files& files = ctx_.p.files;
    for (const std::string& name : {ImageCache::featuredFile(n), ImageCache::tileFile(n)})
      if (doesFileExist(files, name, BaseDir::Temporary))
        return files.pathFor(name, BaseDir::Temporary);
    return std::nullopt;
  }

  AppContext& ctx_;
};

}  // namespace

std::unique_ptr<Scene> makeItemOverlay(AppContext& ctx) {
  return std::make_unique<ItemOverlay>(ctx);
}

}  // namespace drn
