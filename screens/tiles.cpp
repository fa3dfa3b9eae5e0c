#include "screens/tiles.h"

#include "history/shop_history.h"
#include "platform/display/display.h"
#include "platform/native/native.h"
#include "platform/residency/residency.h"
#include "platform/scroll/scroll_view.h"
#include "platform/transition/transitions.h"
#include "screens/brand.h"

namespace drn {
namespace {

using RelayHandler = ScrollView::RelayHandler;

constexpr float kGap = 5;
constexpr Color kDownloadTint{brand::blue.r, brand::blue.g, brand::blue.b, 0.2f};
constexpr Color kCacheTint{0.5f, 0, 0, 0.2f};
constexpr Color kStarGold = Color::rgb8(255, 196, 0);
constexpr Color kNewRed = Color::rgb8(214, 32, 48);
// Of a tile's width: the star's disc, and the margin from the picture's corner.
constexpr float kStarDisc = 0.09f, kMarkMargin = 0.025f;
// Where the download facility shows a picture it has stored.
constexpr Point kDownloadShownAt{50, 50};

template <class T, class... Args>
T& insertNew(ScrollView& list, Args&&... args) {
  return static_cast<T&>(list.insertContent(std::make_unique<T>(std::forward<Args>(args)...)));
}

std::string numbered(const char* stem, int n) {
  return stem + std::to_string(n);
}

std::string fieldText(const HoleyList<FieldValue>& list, int n) {
  return list.has(n) ? list.at(n)->shown() : std::string();
}

Handle<DisplayObject> handleOf(DisplayObject* o) {
  return o ? o->handle<DisplayObject>() : Handle<DisplayObject>();
}

// Per-item lists are 1-based through their index N - 1; entries past the end are made on demand.
void keep(std::vector<Handle<DisplayObject>>& list, int n, DisplayObject* o) {
  if (list.size() < static_cast<size_t>(n)) list.resize(n);
  list[n - 1] = handleOf(o);
}

// The currency icon's centre: 30 units left of the price's centre, which leaves room beside a
// price of up to four digits. A wider price keeps the icon as far from its left edge as four of
// the brand font's widest digit, 0, would, instead of running under it.
float currencyIconX(const Text& price) {
  constexpr float kIconOffset = 30;
  const float fourDigits = price.fonts().measure(price.font(), price.fontSize(), "0000", 0).w;
  const float widerBy = price.width() - fourDigits;
  return price.x() - kIconOffset - (widerBy > 0 ? widerBy / 2 : 0);
}

}  // namespace

DashboardTiles::DashboardTiles(AppContext& ctx, std::function<void()> open)
    : ctx_(ctx), open_(std::move(open)) {}

float DashboardTiles::tileCentreY(float w, int n) {
  return w / 2 + (n - 1) * (w + kGap);
}

const Font& DashboardTiles::font() {
  if (!font_) font_ = brand::font(ctx_.p.display);
  return *font_;
}

const SharedText& DashboardTiles::currencyIconPath() {
  // Which variant the screen's scale takes is looked up on disk, once rather than per tile.
  if (currencyIconPath_.empty())
    currencyIconPath_ = SharedText(ctx_.p.display.resourcePath("assets/images/vBucks.png"));
  return currencyIconPath_;
}

ScrollView* DashboardTiles::list() const {
  return ctx_.s.scrollView.get();
}

void DashboardTiles::resetTiles() {
  AppState& s = ctx_.s;
  for (auto* l : {&s.ghostBox, &s.statusText, &s.shopItem, &s.fadeBox, &s.names, &s.fadeBox2,
                  &s.vbucks, &s.vBucksLogo})
    l->clear();
  pictures_.clear();
  marks_.clear();
}

DisplayObject& DashboardTiles::placeholder(int n, Color tint) {
  const float w = ctx_.s.common.fullw;
  auto& box = insertNew<Rectangle>(*list(), w, w);
  box.setPosition(ctx_.s.common.centerX, tileCentreY(w, n));
  box.setFill(tint);
  box.tag = n;
  box.name = numbered("ghostBox", n);
  keep(ctx_.s.ghostBox, n, &box);
  return box;
}

DisplayObject& DashboardTiles::loadingText(int n) {
  Display& display = ctx_.p.display;
  auto& text = insertNew<Text>(*list(), display.fonts(), "Loading...", font(), 16);
  text.setAnchor(0.5f, 0);
  text.setPosition(ctx_.s.common.centerX, tileCentreY(ctx_.s.common.fullw, n));
  text.setFill(colors::black);
  text.name = numbered("statusText", n);
  keep(ctx_.s.statusText, n, &text);
  return text;
}

DashboardTiles::Labels DashboardTiles::addLabels(int n) {
  Display& display = ctx_.p.display;
  const Font& font = this->font();
  const AppState& s = ctx_.s;
  const float w = s.common.fullw, cx = s.common.centerX, tileY = tileCentreY(w, n);
  ScrollView& l = *list();

  auto& nameBand = insertNew<Rectangle>(l, w - 6.6f, 30);
  nameBand.setPosition(cx, tileY + 0.35f * w + 4.5f);
  nameBand.setFill({1, 1, 1, 0.25f});
  nameBand.name = numbered("nameBand", n);

  // Long names run past the tile's edges on one line, as the listing gives them.
  auto& name = insertNew<Text>(l, display.fonts(), fieldText(s.tableName, n), font, 22);
  name.setPosition(cx, nameBand.y());
  name.setFill(colors::black);
  name.name = numbered("name", n);

  auto& priceBand = insertNew<Rectangle>(l, w - 6.6f, 25);
  priceBand.setPosition(cx, name.y() + 28);
  priceBand.setFill(brand::navy);
  priceBand.name = numbered("priceBand", n);

  auto& price = insertNew<Text>(l, display.fonts(), fieldText(s.tableVBucks, n), font, 18);
  price.setPosition(cx + 5, name.y() + 30);
  price.setFill(colors::white);
  price.name = numbered("price", n);

  auto& icon = insertNew<Image>(l, currencyIconPath(), 15, 15);
  icon.setPosition(currencyIconX(price), price.y());
  icon.name = numbered("vBucksLogo", n);

  return {&nameBand, &name, &priceBand, &price, &icon};
}

void DashboardTiles::gotIndex(const TouchEvent& e) {
  if (e.target) ctx_.s.i = e.target->tag;
}

void DashboardTiles::toggleWish(const TouchEvent& e) {
  if (e.target && ctx_.s.history) ctx_.s.history->toggleWish(e.target->tag);
}

void DashboardTiles::refreshMarks() {
  for (size_t n = 1; n <= ctx_.s.statusText.size(); ++n)
    if (ctx_.s.statusText[n - 1]) refreshMarks(static_cast<int>(n));
}

void DashboardTiles::refreshMarks(int n) {
  if (!list() || n < 1) return;
  // A tile takes a place in the list once it has marks: most of a long list never does.
  if (static_cast<size_t>(n) <= marks_.size()) {
    if (DisplayObject* old = marks_[n - 1].get()) old->removeSelf();
    marks_[n - 1] = {};
  }
  const ShopHistory* history = ctx_.s.history;
  const bool star = history && history->wished(n);
  const bool fresh = showNewMarks && history && history->isNew(n);
  if (!star && !fresh) return;
  Display& display = ctx_.p.display;
  const float w = ctx_.s.common.fullw, cx = ctx_.s.common.centerX, cy = tileCentreY(w, n);
  const float margin = kMarkMargin * w, disc = kStarDisc * w;
  // Inserted last, so the marks lie over the picture.
  auto& group = insertNew<Group>(*list());
  group.name = numbered("marks", n);
  if (star) {
    auto& back = group.add<Rectangle>(disc, disc, disc / 2);
    back.setPosition(cx + w / 2 - margin - disc / 2, cy - w / 2 + margin + disc / 2);
    back.setFill({brand::navy.r, brand::navy.g, brand::navy.b, 0.85f});
    back.name = numbered("wishStar", n);
    auto& glyph = group.add<Text>(display.fonts(), "\u2605", Font::systemBold(), disc * 0.72f);
    glyph.setPosition(back.x(), back.y());
    glyph.setFill(kStarGold);
  }
  if (fresh) {
    auto& back = group.add<Rectangle>(disc, disc * 0.7f, disc * 0.15f);
    auto& label = group.add<Text>(display.fonts(), "NEW", brand::font(display), disc * 0.5f);
    // The band fits the label, whose width is known once it is made.
    back.setSize(label.width() + disc * 0.4f, back.height());
    back.setPosition(cx - w / 2 + margin + back.width() / 2, cy - w / 2 + margin + disc * 0.35f);
    back.setFill(kNewRed);
    back.name = numbered("newMark", n);
    label.setPosition(back.x(), back.y());
    label.setFill(colors::white);
  }
  if (marks_.size() < static_cast<size_t>(n)) marks_.resize(n);
  marks_[n - 1] = group.handle<DisplayObject>();
}

void DashboardTiles::makeOpenable(DisplayObject& object, bool wishable) {
  // `gotIndex` runs first, so the item opened is the object tapped even when another tile's
  // object under the same point (the placeholder of a tile still without its picture, under a
  // picture flying to its own tile) set `i` before.
  list()->registerTouch(
      object,
      [this](const TouchEvent& e) {
        gotIndex(e);
        if (e.phase != TouchPhase::Ended || e.isDrag || !open_ || !e.target) return;
        open_();
      },
      wishable ? RelayHandler([this](const TouchEvent& e) { toggleWish(e); }) : RelayHandler());
}

void DashboardTiles::buildCachedTile(int n, const std::string& picturePath) {
  if (!list()) return;
  const float w = ctx_.s.common.fullw;
  DisplayObject& box = placeholder(n, kCacheTint);
  loadingText(n);
  auto& picture = insertNew<Image>(*list(), picturePath, w, w);
  picture.setPosition(box.x(), box.y());
  picture.name = numbered("shopItem", n);
  keep(ctx_.s.shopItem, n, &picture);
  keepPicture(n, picture);
  // What the first frame shows, and what it would find near and ask for, is decoded while the
  // rest of the tiles are made.
  if (showsNow(picture))
    ctx_.p.display.decodeNow(picture, Display::Shown::Now);
  else if (showsNow(picture, kNearMargin))
    ctx_.p.display.decodeNow(picture, Display::Shown::Near);
  Labels labels = addLabels(n);
  if (showsNow(*labels.currencyIcon))
    ctx_.p.display.decodeNow(*labels.currencyIcon, Display::Shown::Now);
  keep(ctx_.s.fadeBox, n, labels.nameBand);
  keep(ctx_.s.names, n, labels.name);
  keep(ctx_.s.fadeBox2, n, labels.priceBand);
  keep(ctx_.s.vbucks, n, labels.price);
  keep(ctx_.s.vBucksLogo, n, labels.currencyIcon);
  // The picture and the labels take no touch: the whole square reaches the placeholder.
  makeOpenable(box, true);
  refreshMarks(n);
}

void DashboardTiles::makeSlot(int n) {
  if (!list()) return;
  DisplayObject& box = placeholder(n, kDownloadTint);
  list()->registerTouch(
      box,
      [this](const TouchEvent& e) {
        gotIndex(e);
        if (e.phase == TouchPhase::Ended && !e.isDrag)
          ctx_.p.native.print("ghostBox " + std::to_string(ctx_.s.i) + " tocuhed");
      },
      [this](const TouchEvent& e) { toggleWish(e); });
  loadingText(n);
}

void DashboardTiles::addSpacer(int lastN) {
  if (!list()) return;
  const float w = ctx_.s.common.fullw;
  auto& spacer = insertNew<Rectangle>(*list(), 10, 10);
  spacer.setPosition(ctx_.s.common.centerX, tileCentreY(w, lastN) + w);
  spacer.setFill(colors::white);
  spacer.name = "spacer";
}

void DashboardTiles::placeDownloaded(int n, const std::string& picturePath, int width, int height) {
  if (!list()) return;
  const float w = ctx_.s.common.fullw;
  // The picture appears at its own size where the download showed it and flies into its tile.
  auto& picture =
      insertNew<Image>(*list(), picturePath, static_cast<float>(width), static_cast<float>(height));
  picture.setPosition(kDownloadShownAt.x, kDownloadShownAt.y);
  picture.setAlpha(1);
  picture.name = numbered("shopItem", n);
  ctx_.p.transitions.to(
      picture,
      {.x = ctx_.s.common.centerX, .y = tileCentreY(w, n), .width = w, .height = w, .alpha = 1});
  addLabels(n);
  picture.tag = n;
  // Its slot's placeholder below takes the long press: one per tile.
  makeOpenable(picture, false);
  keepPicture(n, picture);
  refreshMarks(n);
}

bool DashboardTiles::showsNow(const DisplayObject& object, float margin) const {
  const ScrollView& l = *list();
  const float reach = margin * l.height();
  return object.bottomEdge() > l.scrollY() - reach &&
         object.top() < l.scrollY() + l.height() + reach;
}

void DashboardTiles::keepPicture(int n, Image& picture) {
  if (pictures_.size() < static_cast<size_t>(n)) pictures_.resize(n);
  pictures_[n - 1] = picture.handle<Image>();
  picture.onLost = [this, n] {
    if (pictureLost) pictureLost(n);
  };
}

void DashboardTiles::restorePicture(int n) {
  if (n < 1 || static_cast<size_t>(n) > pictures_.size()) return;
  if (Image* picture = pictures_[n - 1].get()) picture->reload();
}

void DashboardTiles::setStatusText(int n, const std::string& text) {
  if (n < 1 || static_cast<size_t>(n) > ctx_.s.statusText.size()) return;
  if (Text* t = ctx_.s.statusText[n - 1].as<Text>().get()) t->setText(text);
}

}  // namespace drn
