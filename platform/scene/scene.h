#pragma once
// A scene: a named screen with a view group and lifecycle events. Two ways to answer them:
// `NameDispatchScene` forwards each event to the method registered for it (through
// `commonHandler`); a scene that overrides `dispatch` answers the events itself (direct handlers).
#include <any>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/display/display_object.h"

namespace drn {

enum class SceneEventName { Create, Show, Hide, Destroy };
// Show and hide come in two phases, before and after the change; create and destroy in none.
enum class ScenePhase { None, Will, Did };

// The events and phases by name, as logs show them: "create", "show", "hide", "destroy"; "will",
// "did".
const char* sceneEventText(SceneEventName name);
const char* scenePhaseText(ScenePhase phase);

// The methods a `NameDispatchScene` may register, one per event and phase, so that a misspelt one
// does not compile.
enum class SceneMethod { Create, WillShow, DidShow, WillHide, DidHide, Destroy };

struct SceneEvent {
  SceneEventName name = SceneEventName::Create;
  ScenePhase phase = ScenePhase::None;
  // Parameters of an overlay's opening, by name.
  std::map<std::string, std::any> params;
};

class Scene {
 public:
  explicit Scene(std::string name);
  virtual ~Scene();
  const std::string& name() const { return name_; }
  // The scene's display group, made on first use; the scene manager puts it on the stage while
  // the scene is shown.
  Group& view();
  bool hasView() const { return view_ != nullptr || placed_; }
  // Puts the view (made if needed) on top of `parent`'s children and keeps track of it there.
  Group& placeView(DisplayObject& parent);
  // Takes the view out of the tree and drops it; the next use of view() makes an empty one.
  void dropView();

  virtual void dispatch(Scene& scene, const SceneEvent& event) = 0;

  // The control the back key acts as while the scene is the open overlay (its close button):
  // the platform's own handling of that key, which the scene only points at. Held weakly.
  void setBackControl(DisplayObject& control) { backControl_ = control.handle(); }
  DisplayObject* backControl() const { return backControl_.get(); }

 private:
  std::string name_;
  Handle<DisplayObject> backControl_;
  std::unique_ptr<Group> view_;
  Handle<Group> placed_;
};

class NameDispatchScene : public Scene {
 public:
  using Method = std::function<void(Scene&, const SceneEvent&)>;
  using Scene::Scene;
  // None for an event no method answers (a show or hide without its phase, say).
  static std::optional<SceneMethod> methodFor(const SceneEvent& event);
  // The method's name as scenes have always called it: "will" + "show" -> "willShow"; "create".
  static std::string methodName(const SceneEvent& event);
  void dispatch(Scene& scene, const SceneEvent& event) override { commonHandler(scene, event); }
  void commonHandler(Scene& scene, const SceneEvent& event);
  bool hasMethod(SceneMethod which) const { return methods_.count(which) != 0; }

 protected:
  void method(SceneMethod which, Method m) { methods_[which] = std::move(m); }

 private:
  std::map<SceneMethod, Method> methods_;
};

}  // namespace drn
