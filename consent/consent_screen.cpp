/*
 * Shows the scene that asks whether the user agrees to personalized ads, and stores the answer.
 * The elements are built when the scene is about to show, stacked downwards by a running y that
 * each block moves on. Both answer buttons end in answer(), which writes the choice before it
 * changes scene, so the later scene finds it stored. Hiding the scene requests the bottom banner.
 */
#include "consent/consent_screen.h"

#include "ads/ads_policy.h"
#include "consent/consent_store.h"
#include "context/config.h"
#include "platform/display/display.h"
#include "platform/native/native.h"
#include "platform/scene/scene_manager.h"
#include "platform/widget/widgets.h"

namespace drn {
namespace {

constexpr Color kAccentRed{1.0f, 0.2f, 0.2f, 1};

// Starts with a space because build() puts the app's name in front of it.
const char* kParagraph1Tail =
    " personalizes your advertising experience using Appodeal. Appodeal and its partners may "
    "collect and process personal data such as device identifiers, location data, and other "
    "demographic and interest data to provide advertising experience tailored to you. By "
    "consenting to this improved ad experience, you'll see ads that Appodeal and its partners "
    "believe are more relevant to you.";
const char* kParagraph2 =
    "By agreeing, you confirm that you are over the age of 13 and would like a personalized ad "
    "experience.";
const char* kParagraph3 =
    "I understand that i will still see ads, but they may not be as relevant to my interests.";

// Keeps a reference to the context, which must outlive the scene. The handlers capture this, so
// they must not run after the scene is gone.
class ConsentScreen final : public NameDispatchScene {
 public:
  explicit ConsentScreen(AppContext& ctx) : NameDispatchScene("gdpr"), ctx_(ctx) {
    method(SceneMethod::WillShow, [this](Scene& scene, const SceneEvent&) { build(scene.view()); });
    method(SceneMethod::WillHide, [this](Scene&, const SceneEvent&) { requestBottomBanner(ctx_); });
  }

 private:
  // Elements stacked from the top; each centred on the content area unless said otherwise.
  void build(Group& view) {
    Display& display = ctx_.p.display;
    Fonts& fonts = display.fonts();
    const float w = config::contentWidth, h = config::contentHeight, cx = w / 2;

    auto& background = view.add<Rectangle>(w, h);
    background.setPosition(cx, h / 2);
    background.setFill(colors::white);

    const float barH = h / 7;
    auto& bar = view.add<Rectangle>(w, barH);
    bar.setAnchor(0, 0);
    bar.setPosition(0, 0);
    bar.setFill(kAccentRed);
    bar.name = "topBar";
    auto& logo = view.add<Image>(display.resourcePath("assets/images/appodeal.png"), 180, 38);
    logo.setPosition(w - 180, barH / 2);
    logo.name = "appodealLogo";

    float y = barH + 6;
    auto& title = view.add<Text>(fonts, "Personalize Your Ad Experience", Font::systemBold(), 18,
                                 w / 2, Align::Center);
    // Anchored by its top edge, so y is where the text starts. Its height depends on how it wraps,
    // so the next y is read from bottomEdge() once it is placed.
    title.setAnchor(0.5f, 0);
    title.setPosition(cx, y);
    title.name = "title";
    y = title.bottomEdge() + 4;

    y = paragraph(view, ctx_.p.native.appName() + kParagraph1Tail, y, "paragraph1") + 4;

    ShapeButtonSpec learn;
    learn.width = 80;
    learn.height = 20;
    learn.label = "Learn more";
    learn.fontSize = 12;
    learn.labelColor = learn.labelColorOver = kAccentRed;
    auto& learnMore = view.add<Button>(display, ctx_.p.input, ctx_.p.theme, learn);
    // Buttons are placed by their centre: y + 10 is half the height of 20, and the step of 24
    // below adds a gap of 4.
    learnMore.setPosition(cx, y + 10);
    learnMore.name = "learnMore";
    learnMore.onRelease = [this](const ButtonEvent&) {
      ctx_.p.native.openURL(ctx_.s.settings.privacyUrl);
    };
    y += 24;

    y = paragraph(view, kParagraph2, y, "paragraph2") + 6;

    // Captures by reference, y included, so it may be called only while build() runs. The release
    // handler outlives build() and therefore copies agreed.
    auto answerButton = [&](const char* label, Color fill, Color text, bool agreed,
                            const char* name) {
      ShapeButtonSpec desc;
      desc.shape = ShapeButtonSpec::Shape::RoundedRect;
      desc.width = w - 20;
      desc.height = 40;
      desc.cornerRadius = 2;
      desc.label = label;
      desc.fill = desc.fillOver = fill;
      desc.labelColor = desc.labelColorOver = text;
      auto& button = view.add<Button>(display, ctx_.p.input, ctx_.p.theme, desc);
      // Half the height of 40 puts the top edge at y; the step of 44 leaves a gap of 4 before the
      // next element.
      button.setPosition(cx, y + 20);
      button.name = name;
      button.onRelease = [this, agreed](const ButtonEvent&) { answer(agreed); };
      y += 44;
    };
    answerButton("YES, I AGREE", kAccentRed, colors::white, true, "agree");
    answerButton("NO, THANKS", colors::white, colors::black, false, "decline");

    paragraph(view, kParagraph3, y, "paragraph3");
  }

  // The first answer wins: a release that comes after it (another finger's) changes nothing.
  void answer(bool agreed) {
    if (answered_) return;
    // Set before the scene change, so a second release during the transition can neither overwrite
    // the stored choice nor start another change.
    answered_ = true;
    writeConsent(ctx_.p.prefs, agreed);
    ctx_.p.scenes.gotoScene("mainOriginal");
  }

  // A left-aligned paragraph wrapped to the content width less 20; returns its bottom edge.
  float paragraph(Group& view, const std::string& text, float top, const char* name) {
    // A box 300 wide centred at 160 spans x from 10 to 310. Both numbers are literals and do not
    // follow config::contentWidth.
    auto& t = view.add<Text>(ctx_.p.display.fonts(), text, Font::system(), 12, 300, Align::Left);
    t.setAnchor(0.5f, 0);
    t.setPosition(160, top);
    t.name = name;
    return t.bottomEdge();
  }

  AppContext& ctx_;
  // Set by the first answer and not cleared by build(), so one scene object accepts one answer.
  bool answered_ = false;
};

}  // namespace

// The caller owns the scene and must keep ctx alive as long as it.
std::unique_ptr<Scene> makeConsentScreen(AppContext& ctx) {
  return std::make_unique<ConsentScreen>(ctx);
}

}  // namespace drn
