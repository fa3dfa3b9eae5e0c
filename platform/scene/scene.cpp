/*
 * Keeps a scene's view group and turns lifecycle events into calls of registered methods. The
 * scene owns a new view through `view_` until placeView hands it to a parent in the display tree;
 * from then on the handle `placed_` finds it. An event passes through methodFor, which picks a
 * method key or nothing, and commonHandler then runs the function stored under that key.
 */
#include "platform/scene/scene.h"

#include <cctype>

namespace drn {

Scene::Scene(std::string name) : name_(std::move(name)) {}

Scene::~Scene() {
  dropView();
}

Group& Scene::view() {
  if (view_) return *view_;
  if (Group* g = placed_.get()) return *g;
  view_ = std::make_unique<Group>();
  view_->name = name_;
  return *view_;
}

Group& Scene::placeView(DisplayObject& parent) {
  Group& v = view();
  // Only ownership moves here, not the group itself, so `v` stays valid for the handle and the
  // return value.
  if (view_) {
    parent.insert(std::move(view_));
    placed_ = v.handle<Group>();
  } else if (v.parent() != &parent) {
    parent.insert(v.detach());
  } else {
    v.toFront();
  }
  return v;
}

void Scene::dropView() {
  if (Group* g = placed_.get()) g->removeSelf();
  placed_.reset();
  view_.reset();
}

const char* sceneEventText(SceneEventName name) {
  switch (name) {
    case SceneEventName::Create:
      return "create";
    case SceneEventName::Show:
      return "show";
    case SceneEventName::Hide:
      return "hide";
    case SceneEventName::Destroy:
      return "destroy";
  }
  return "";
}

const char* scenePhaseText(ScenePhase phase) {
  switch (phase) {
    case ScenePhase::None:
      return "";
    case ScenePhase::Will:
      return "will";
    case ScenePhase::Did:
      return "did";
  }
  return "";
}

std::string NameDispatchScene::methodName(const SceneEvent& event) {
  std::string name = sceneEventText(event.name);
  if (event.phase == ScenePhase::None) return name;
  // "show" with Did becomes "Show", then "didShow". The cast matters because toupper is undefined
  // for negative char values.
  name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return scenePhaseText(event.phase) + name;
}

std::optional<SceneMethod> NameDispatchScene::methodFor(const SceneEvent& event) {
  const bool phased = event.name == SceneEventName::Show || event.name == SceneEventName::Hide;
  // Rejects both mismatches: Show with None gives true == true, and Create with Will gives false
  // == false.
  if (phased == (event.phase == ScenePhase::None)) return std::nullopt;
  const bool will = event.phase == ScenePhase::Will;
  switch (event.name) {
    case SceneEventName::Create:
      return SceneMethod::Create;
    case SceneEventName::Show:
      return will ? SceneMethod::WillShow : SceneMethod::DidShow;
    case SceneEventName::Hide:
      return will ? SceneMethod::WillHide : SceneMethod::DidHide;
    case SceneEventName::Destroy:
      return SceneMethod::Destroy;
  }
  return std::nullopt;
}

void NameDispatchScene::commonHandler(Scene& scene, const SceneEvent& event) {
  const std::optional<SceneMethod> which = methodFor(event);
  if (!which) return;
  auto it = methods_.find(*which);
  if (it == methods_.end()) return;
  // A copy: the method may replace the scene's methods while it runs.
  Method m = it->second;
  m(scene, event);
}

}  // namespace drn
