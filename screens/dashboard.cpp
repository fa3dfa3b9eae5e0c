#include "screens/dashboard.h"

#include "ads/ads_policy.h"
#include "history/shop_history.h"
#include "platform/display/display.h"
#include "platform/scene/scene_manager.h"
#include "platform/scroll/scroll_view.h"
#include "platform/widget/theme.h"
#include "screens/backdrop.h"
#include "screens/countdown.h"
#include "screens/dashboard_header.h"
#include "screens/tiles.h"
#include "shop/image_cache.h"
#include "shop/listing_client.h"

namespace drn {
namespace {

const SceneOptions kOverlayOpening{.timeMs = 200, .effect = "zoomOutInFade", .isModal = true};

class Dashboard final : public NameDispatchScene {
 public:
  explicit Dashboard(AppContext& ctx)
      : NameDispatchScene("mainStore"),
        ctx_(ctx),
        tiles_(ctx, [this] { blur(); }),
        cache_(ctx, tiles_),
        listing_(ctx),
        countdown_(ctx),
        life_(ctx.p.loop) {
    ctx_.s.adTrigger = 0;
    ctx_.s.chk = 0;
    ctx_.s.common = Common::from(ctx_.p.display.metrics());
    // Bound through the dashboard's lifetime: quiet should the dashboard go before the history.
    if (ctx_.s.history)
      ctx_.s.history->onMarksChanged = life_.bind([this] { tiles_.refreshMarks(); });
    method(SceneMethod::Create, [this](Scene& scene, const SceneEvent&) {
      buildHeader(ctx_, scene.view(), [this] { openSettings(); });
    });
    method(SceneMethod::WillShow,
           [this](Scene& scene, const SceneEvent&) { willShow(scene.view()); });
    method(SceneMethod::WillHide,
           [this](Scene&, const SceneEvent&) { ctx_.p.scenes.removeHidden(); });
  }

 private:
  void willShow(Group& view) {
    countdown_.start();
    makeList(view);
    cache_.prepareMarker();
    listing_.send([this] { cache_.decide(); });
  }

  void makeList(Group& view) {
    const Common& c = ctx_.s.common;
    const Text* timer = ctx_.s.timerTextNums.get();
    ScrollViewSpec desc{.centerX = c.centerX,
                        .top = timer ? timer->bottomEdge() : 0,
                        .width = c.w,  // the content width
                        .height = c.fullh - kListShortfall,
                        .background = colors::white};
    auto list = std::make_unique<ScrollView>(ctx_.p.loop, desc);
    list->name = "scrollView";
    ctx_.s.scrollView = static_cast<ScrollView&>(view.insert(std::move(list))).handle<ScrollView>();
    // Every widget made from now on, the settings overlay's included, takes this style.
    ctx_.p.theme.setStyle(WidgetStyle::AndroidDark);
  }

  // The tap on a tile: despite its name, it opens the item overlay (over a blurred backdrop).
  // While an overlay is still on the stage (a touch held from before it opened, or one released
  // as it fades out) it opens nothing, so that no backdrop lies without an overlay over it and
  // `adTrigger` counts only real openings.
  void blur() {
    if (ctx_.s.capture || ctx_.p.scenes.overlay()) return;
    makeBackdrop(ctx_, view());
    countItemOverlayOpening(ctx_);
    SceneOptions opening = kOverlayOpening;
    // Carried as the opening's parameter; the overlay reads the selected index from the state.
    opening.params = {{"i", ctx_.s.i}};
    ctx_.p.scenes.showOverlay("itemOverlay", std::move(opening));
  }

  // Opens also over an existing backdrop, without making a second one.
  void openSettings() {
    if (ctx_.p.scenes.overlay()) return;
    makeBackdrop(ctx_, view());
    ctx_.p.scenes.showOverlay("options", kOverlayOpening);
  }

  AppContext& ctx_;
  DashboardTiles tiles_;
  ImageCache cache_;
  ListingClient listing_;
  Countdown countdown_;
  Lifetime life_;
};

}  // namespace

std::unique_ptr<Scene> makeDashboard(AppContext& ctx) {
  return std::make_unique<Dashboard>(ctx);
}

}  // namespace drn
