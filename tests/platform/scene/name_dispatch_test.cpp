/*
 * Checks how a scene event becomes a method call and how a scene keeps its view. The event's name
 * and phase select a method, and dispatch runs the one registered for that pair or does nothing.
 * The recorder logs each call by name, so a test compares that log with what it dispatched.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scene/scene.h"

namespace drn {
namespace {

// A scene with a method for every event but "willHide".
class Recorder : public NameDispatchScene {
 public:
  // One handler serves all five methods and logs the name worked out from the event it receives.
  Recorder() : NameDispatchScene("recorder") {
    for (SceneMethod m : {SceneMethod::Create, SceneMethod::WillShow, SceneMethod::DidShow,
                          SceneMethod::DidHide, SceneMethod::Destroy})
      method(m, [this](Scene& scene, const SceneEvent& e) {
        EXPECT_EQ(&scene, this);
        called.push_back(methodName(e));
      });
  }
  std::vector<std::string> called;
};

TEST(NameDispatch, MethodNameIsPhaseThenCapitalisedEventOrTheEventAlone) {
  const std::vector<std::pair<SceneEvent, std::string>> cases = {
      {{SceneEventName::Create, ScenePhase::None, {}}, "create"},
      {{SceneEventName::Show, ScenePhase::Will, {}}, "willShow"},
      {{SceneEventName::Show, ScenePhase::Did, {}}, "didShow"},
      {{SceneEventName::Hide, ScenePhase::Will, {}}, "willHide"},
      {{SceneEventName::Hide, ScenePhase::Did, {}}, "didHide"},
      {{SceneEventName::Destroy, ScenePhase::None, {}}, "destroy"},
  };
  for (const auto& [e, name] : cases) EXPECT_EQ(NameDispatchScene::methodName(e), name);
}

TEST(NameDispatch, ShowAndHideWithoutTheirPhaseReachNoMethod) {
  Recorder r;
  r.dispatch(r, {SceneEventName::Show, ScenePhase::None, {}});
  // Create takes no phase, so pairing it with Will finds nothing, although the recorder has a
  // Create method.
  r.dispatch(r, {SceneEventName::Create, ScenePhase::Will, {}});
  EXPECT_TRUE(r.called.empty());
  EXPECT_TRUE(r.hasMethod(SceneMethod::DidHide));
  EXPECT_FALSE(r.hasMethod(SceneMethod::WillHide));
}

TEST(NameDispatch, CallsTheMatchingMethodAndIgnoresEventsWithoutOne) {
  Recorder r;
  r.dispatch(r, {SceneEventName::Hide, ScenePhase::Did, {}});
  r.dispatch(r, {SceneEventName::Create, ScenePhase::None, {}});
  r.dispatch(r, {SceneEventName::Hide, ScenePhase::Will, {}});  // no such method
  EXPECT_EQ(r.called, (std::vector<std::string>{"didHide", "create"}));
}

TEST(SceneView, IsMadeOnFirstUseAndFollowsItsPlacement) {
  Recorder r;
  EXPECT_FALSE(r.hasView());
  Group& v = r.view();
  EXPECT_EQ(&r.view(), &v);
  Group parent;
  EXPECT_EQ(&r.placeView(parent), &v);
  EXPECT_EQ(v.parent(), &parent);
  EXPECT_EQ(&r.view(), &v) << "a placed view is still the scene's view";
  // Dropping the view also takes it out of its parent, so the parent is left with no child.
  r.dropView();
  EXPECT_EQ(parent.numChildren(), 0u);
  EXPECT_FALSE(r.hasView());
}

}  // namespace
}  // namespace drn
