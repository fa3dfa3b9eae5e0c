#pragma once
// Named scenes, go-to with an optional time and effect, and one modal overlay at a time.
//
// go-to (time T): the new scene is created if it never was, gets show/will; the current one gets
// hide/will; both views change over T ms (a cross-fade when no effect is named); then hide/did for
// the old one and show/did for the new. A go-to asked for during a dispatch is started when that
// dispatch returns, so one asked inside a will-show is honoured.
//
// Overlays are made anew by their factory at every opening and destroyed at their closing:
// create, show/will, the effect, show/did ... hide/will, the effect, hide/did, destroy. The scene
// beneath receives nothing for them, and from the opening until the closing has ended every touch
// goes to the overlay (none at all while it fades out). An opening asked for while one opens or is
// open is dropped; one asked for while an overlay closes waits until it is gone.
//
// A view on its way out (the old scene of a go-to, a closing overlay) takes no new touch, and the
// touches its objects hold are cancelled, so its buttons see no release after its hide/will.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/scene/scene.h"

namespace drn {

class EventLoop;
class Input;
class Stage;
class Transitions;

struct SceneOptions {
  int timeMs = 0;
  std::string effect{};  // "", "fade", "zoomOutInFade"
  bool isModal = true;
  std::map<std::string, std::any> params{};
};

class SceneManager {
 public:
  using Factory = std::function<std::unique_ptr<Scene>()>;
  SceneManager(EventLoop& loop, Stage& stage, Transitions& transitions);
  ~SceneManager();
  // The input service, so that an open modal overlay takes every touch. Unset: no modal routing.
  void setInput(Input* input);
  // The content area overlays are laid over and zoomed about the centre of.
  void setContentSize(float width, float height);

  void registerScene(const std::string& name, Factory factory);
  // Destroys every scene and the overlay at once, with no lifecycle event, and forgets the
  // factories: what made them calls it before the context they were made from goes.
  void clear();
  void gotoScene(const std::string& name, SceneOptions options = {});
  void showOverlay(const std::string& name, SceneOptions options = {});
  void hideOverlay(int timeMs = 0, const std::string& effect = "");
  // Removes the views of every scene that is not shown; the scenes stay for reuse.
  void removeHidden();

  Scene* current() const;
  std::string currentName() const;
  Scene* overlay() const;
  // Whether the overlay is on its way out (it takes nothing more then).
  bool overlayClosing() const;
  Scene* find(const std::string& name) const;
  // True while a go-to or an overlay effect is running.
  bool transitioning() const;
  // The group above every scene that overlays are placed in (modal: it takes every touch).
  DisplayObject& overlayLayer();

  // Every lifecycle event dispatched, as "scene:name[/phase]", for tests.
  std::function<void(const std::string& scene, const SceneEvent& event)> onEvent;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace drn
