#include "screens/settings_overlay.h"

#include "ads/ads_policy.h"
#include "consent/consent_store.h"
#include "platform/display/display.h"
#include "platform/native/native.h"
#include "platform/widget/widgets.h"
#include "screens/brand.h"
#include "screens/legal_notice.h"
#include "screens/overlay_closing.h"
#include "screens/overlay_scene.h"

namespace drn {
namespace {

constexpr const char* kLanguageLine = "Shop Languaje:\ncomming soon...";
constexpr const char* kGdprText =
    "Personalize your advertising experience with ads directed according to your interests "
    "(changes will take effect after reboot).";
constexpr const char* kPrivacyText = "Privacy Policy";
constexpr const char* kPrivacyText2 = "Fan Content Policy";
// Texts and link buttons start this far in from the visible area's left edge.
constexpr float kInset = 24;

class SettingsOverlay final : public OverlayScene {
 public:
  explicit SettingsOverlay(AppContext& ctx) : OverlayScene("options"), ctx_(ctx) {}

 private:
  // Vertical distances in the panel are between centres.
  void create(Scene& scene, const SceneEvent&) override {
    ctx_.s.gdprResult = readConsent(ctx_.p.prefs);

    Group& view = scene.view();
    Display& display = ctx_.p.display;
    Fonts& fonts = display.fonts();
    const Common& c = ctx_.s.common;
    const float w = c.fullw, side = 0.9f * w, textLeft = c.left + kInset;

    auto& panel = view.add<Rectangle>(side, side);
    panel.setPosition(c.centerX, c.centerY);
    panel.setFill(brand::blue);
    panel.name = "panel";

    const float titleY = c.centerY - 0.45f * side;
    auto& titleBand = view.add<Rectangle>(0.885f * w, 25);
    titleBand.setPosition(c.centerX, titleY);
    titleBand.setFill(brand::navy);
    titleBand.name = "titleBand";
    auto& title = view.add<Text>(fonts, "SETTINGS", brand::font(display), 16);
    title.setPosition(c.centerX, titleY);
    title.setFill(colors::white);
    title.name = "title";

    auto& language = leftText(view, kLanguageLine, brand::font(display), 10, 0, titleY + 30);
    language.setFill(colors::white);
    language.name = "languageLine";

    const float switchY = c.centerY - 50;
    auto& consent = view.add<Switch>(display, ctx_.p.input, ctx_.p.theme, "onOffSwitchGDPR",
                                     ctx_.s.gdprResult == "true");
    consent.setPosition(c.left + 70, switchY);
    consent.name = "onOffSwitchGDPR";
    // The press is seen before the switch flips: store the state it flips to.
    consent.onPress = [this](Switch& s) { writeConsent(ctx_.p.prefs, !s.isOn()); };

    const float gdprY = switchY + 25;
    auto& gdprText = leftText(view, kGdprText, Font::system(), 8, 0.85f * w, gdprY);
    gdprText.name = "gdprText";

    auto& privacy = linkButton(view, kPrivacyText, gdprY + 40, ctx_.s.settings.privacyUrl);
    privacy.name = "privacyButton";

    // The notice's box is 50 high; the text starts at the box's top.
    const float legalY = gdprY + 80;
    auto& legal = view.add<Text>(fonts, kLegalNotice, Font::system(), 8, 0.8f * w, Align::Left);
    legal.setAnchor(0, 0);
    legal.setPosition(textLeft, legalY - 25);
    legal.setFill(colors::black);
    legal.name = "legalNotice";

    auto& fanPolicy = linkButton(view, kPrivacyText2, legalY + 20, ctx_.s.settings.fanPolicyUrl);
    fanPolicy.name = "fanPolicyButton";

    const float bottomY = c.centerY + 0.45f * side;
    auto& bottomBand = view.add<Rectangle>(0.885f * w, 25);
    bottomBand.setPosition(c.centerX, bottomY);
    bottomBand.setFill({1, 1, 1, 0.25f});
    bottomBand.name = "bottomBand";

    addCloseButton(ctx_, view, 20, c.right - 40, bottomY, settingsOverlayClosing);
  }

  // A text whose left side is kInset in from the visible area's left edge, centred on `y`.
  Text& leftText(Group& view, const std::string& text, Font font, float size, float wrap, float y) {
    auto& t =
        view.add<Text>(ctx_.p.display.fonts(), text, std::move(font), size, wrap, Align::Left);
    t.setAnchor(0, 0.5f);
    t.setPosition(ctx_.s.common.left + kInset, y);
    t.setFill(colors::black);
    return t;
  }

  // A link: accent-red label at rest and pressed, the fill from the widget style.
  Button& linkButton(Group& view, const char* label, float y, const std::string& url) {
    ShapeButtonSpec desc;
    desc.width = 125;
    desc.height = 20;
    desc.label = label;
    desc.fontSize = 12;
    desc.labelColor = desc.labelColorOver = brand::accentRed;
    auto& b = view.add<Button>(ctx_.p.display, ctx_.p.input, ctx_.p.theme, desc);
    b.setPosition(ctx_.s.common.left + kInset + desc.width / 2, y);
    // Whether the browser opened is not looked at; the overlay stays open behind it.
    b.onRelease = [this, url](const ButtonEvent&) { ctx_.p.native.openURL(url); };
    return b;
  }

  AppContext& ctx_;
};

}  // namespace

std::unique_ptr<Scene> makeSettingsOverlay(AppContext& ctx) {
  return std::make_unique<SettingsOverlay>(ctx);
}

}  // namespace drn
