/*
 * Runs scene changes and overlays as queued requests. A public call adds a Request, and pump()
 * starts it once no step is running. Starting one dispatches the early events, then either
 * finishes at once or begins a transition and a timer whose callback finishes the step and pumps
 * again. Go-to scenes stay in `scenes` for reuse, while an overlay lives in `overlay` for one
 * opening. `changing` and `overlayState` hold back requests that have to wait for a running
 * effect.
 */
#include "platform/scene/scene_manager.h"

#include <cstdio>
#include <deque>

#include "platform/display/stage.h"
#include "platform/input/input.h"
#include "platform/runtime/event_loop.h"
#include "platform/runtime/lifetime.h"
#include "platform/scene/scene_effects.h"
#include "platform/transition/transitions.h"

namespace drn {
namespace {

SceneEvent event(SceneEventName name, ScenePhase phase = ScenePhase::None,
                 const std::map<std::string, std::any>& params = {}) {
  return {name, phase, params};
}

}  // namespace

// Every step of a scene change or an overlay runs inside `Busy`; requests made meanwhile (from a
// lifecycle handler) wait in `pending` and are applied, in order, once the step is over. A go-to
// waits, too, until the one running has dispatched its did-phase events.
struct SceneManager::Impl {
  SceneManager& owner;
  EventLoop& loop;
  Stage& stage;
  Transitions& transitions;
  Input* input = nullptr;
  Handle<Group> sceneLayer, overlayLayer;
  float contentWidth = 0, contentHeight = 0;

  std::map<std::string, Factory> factories;
  std::map<std::string, std::unique_ptr<Scene>> scenes;  // go-to scenes, kept once made
  // Scenes whose create event has been sent. The keys are raw pointers, so this has to be emptied
  // together with `scenes`.
  std::map<Scene*, bool> created;
  Scene* current = nullptr;
  // The old scene from the middle of startGoto to the end of finishGoto; removeHidden spares its
  // view, which may still be fading.
  Scene* leaving = nullptr;

  struct Request {
    enum class Kind { Goto, ShowOverlay, HideOverlay } kind;
    std::string name;
    SceneOptions options;
  };
  std::deque<Request> pending;
  // A depth rather than a flag, because steps nest: pump() holds one level and each dispatch
  // inside it adds another. Requests start only from 0.
  int busy = 0;
  bool changing = false;
  TimerId changeTimer = 0;

  enum class OverlayState { None, Opening, Open, Closing };
  std::unique_ptr<Scene> overlay;
  OverlayState overlayState = OverlayState::None;
  TimerId overlayTimer = 0;
  bool overlayModal = false;
  SceneOptions overlayOptions;

  struct Busy {
    Impl& impl;
    explicit Busy(Impl& i) : impl(i) { ++impl.busy; }
    ~Busy() { --impl.busy; }
  };

  // The go-to's and the overlay's timers: cancelled with the manager, or when it is cleared.
  Lifetime life;

  Impl(SceneManager& o, EventLoop& l, Stage& s, Transitions& t)
      : owner(o), loop(l), stage(s), transitions(t), life(l) {
    auto& scenesGroup = stage.add<Group>();
    scenesGroup.name = "sceneLayer";
    sceneLayer = scenesGroup.handle<Group>();
    // Added after the scene layer, so overlays are drawn above the scenes.
    auto& overlaysGroup = stage.add<Group>();
    overlaysGroup.name = "overlayLayer";
    overlayLayer = overlaysGroup.handle<Group>();
  }

  ~Impl() {
    if (input && overlayModal) input->setModalRoot(nullptr);
  }

  void dispatch(Scene& scene, const SceneEvent& e) {
    Busy b(*this);
    // The observer hears of the event before the scene does, and also when the scene has no method
    // for it.
    if (owner.onEvent) owner.onEvent(scene.name(), e);
    scene.dispatch(scene, e);
  }

  void request(Request r) {
    pending.push_back(std::move(r));
    pump();
  }

  void pump() {
    if (busy) return;
    Busy b(*this);
    while (!pending.empty()) {
      // Stops instead of skipping ahead, so requests keep their order: with a go-to running, a
      // second go-to followed by a hideOverlay holds the hide back as well.
      if (pending.front().kind == Request::Kind::Goto && changing) break;
      // An opening asked for while an overlay fades out opens once it is gone.
      if (pending.front().kind == Request::Kind::ShowOverlay &&
          overlayState == OverlayState::Closing)
        break;
      // Taken off the queue before it runs. Handlers may append more requests meanwhile, and this
      // same loop reaches them.
      Request r = std::move(pending.front());
      pending.pop_front();
      switch (r.kind) {
        case Request::Kind::Goto:
          startGoto(r.name, r.options);
          break;
        case Request::Kind::ShowOverlay:
          openOverlay(r.name, std::move(r.options));
          break;
        case Request::Kind::HideOverlay:
          closeOverlay(r.options.timeMs, r.options.effect);
          break;
      }
    }
  }

  Scene* obtain(const std::string& name) {
    auto it = scenes.find(name);
    if (it != scenes.end()) return it->second.get();
    auto f = factories.find(name);
    if (f == factories.end()) return nullptr;
    auto scene = f->second();
    // A factory that returns null leaves no entry behind, so the next go-to asks it again.
    if (!scene) return nullptr;
    Scene* s = scene.get();
    scenes[name] = std::move(scene);
    return s;
  }

  // A view on its way out takes no new touch, and the touches its objects hold are cancelled:
  // none of its buttons sees a release after this.
  void leaveTouches(Group& view) {
    view.touchChildren = false;
    if (input) input->cancelWithin(view);
  }

  // --- go-to

  void startGoto(const std::string& name, const SceneOptions& options) {
    Scene* next = obtain(name);
    if (!next) {
      std::fprintf(stderr, "scene manager: no scene named \"%s\"\n", name.c_str());
      return;
    }
    if (next == current) return;
    Group* layer = sceneLayer.get();
    if (!layer) return;
    changing = true;
    // A time without a known effect changes at once, and so does an effect without a time.
    const bool animated = options.timeMs > 0 && hasEffect(options.effect);

    Group& view = next->placeView(*layer);
    view.setVisible(true);
    view.touchChildren = true;
    applyLook(view, animated ? hiddenLook(options.effect) : kShownLook);
    // Create is sent once per scene, not once per view: a scene whose view removeHidden dropped
    // returns with an empty group and gets only its show events.
    if (!created[next]) {
      created[next] = true;
      dispatch(*next, event(SceneEventName::Create, ScenePhase::None, options.params));
    }
    dispatch(*next, event(SceneEventName::Show, ScenePhase::Will, options.params));

    Scene* old = current;
    leaving = old;
    // Switched between the two will events: current() still names the old scene during the new
    // one's create and show/will, and the new one during the old one's hide/will.
    current = next;
    if (old) {
      dispatch(*old, event(SceneEventName::Hide, ScenePhase::Will));
      // hasView() is asked first because view() would make an empty group if the handler had
      // dropped the scene's own.
      if (old->hasView()) leaveTouches(old->view());
    }

    if (!animated) {
      finishGoto();
      return;
    }
    animateTo(transitions, view, kShownLook, options.timeMs);
    // The old view only fades, at full scale, whichever effect brings the new one in.
    if (old && old->hasView()) animateTo(transitions, old->view(), {0, 1}, options.timeMs);
    changeTimer = life.setTimeout(options.timeMs, [this] {
      changeTimer = 0;
      finishGoto();
      // Starts what waited for this change, including requests made by the did-phase handlers;
      // finishGoto itself does not pump.
      pump();
    });
  }

  void finishGoto() {
    Busy b(*this);
    Scene* old = leaving;
    if (current && current->hasView()) {
      // Cancelled before the look is set, so that a transition not quite done cannot write over
      // the final values.
      transitions.cancelAll(current->view());
      applyLook(current->view(), kShownLook);
    }
    if (old && old->hasView()) {
      Group& v = old->view();
      transitions.cancelAll(v);
      v.setVisible(false);  // left on the stage, hidden, until hidden scenes are removed
      applyLook(v, kShownLook);
      v.touchChildren = true;
    }
    if (old) dispatch(*old, event(SceneEventName::Hide, ScenePhase::Did));
    if (current) dispatch(*current, event(SceneEventName::Show, ScenePhase::Did));
    // Cleared after both did events, so transitioning() is still true inside their handlers and
    // removeHidden still spares the old view.
    leaving = nullptr;
    changing = false;
  }

  // --- overlays

  void openOverlay(const std::string& name, SceneOptions options) {
    // Drops the request while another overlay opens or is open; pump() has already held it back if
    // one is closing.
    if (overlayState != OverlayState::None) return;  // one at a time
    auto f = factories.find(name);
    Group* layer = overlayLayer.get();
    if (f == factories.end() || !layer) {
      std::fprintf(stderr, "scene manager: no overlay named \"%s\"\n", name.c_str());
      return;
    }
    overlay = f->second();
    // The state is still None here, so a factory that returns null leaves nothing to undo.
    if (!overlay) return;
    overlayState = OverlayState::Opening;
    overlayOptions = std::move(options);
    // For overlays an empty effect means no animation, unlike a go-to, where it cross-fades:
    // showOverlay with 300 ms and "" opens at once. closeOverlay applies the same rule.
    const bool animated = overlayOptions.timeMs > 0 && !overlayOptions.effect.empty() &&
                          hasEffect(overlayOptions.effect);

    Group& view = overlay->placeView(*layer);
    // Pivoted on the centre of the content area, so that zooming keeps the centre in place while
    // the children keep content coordinates.
    view.setSize(contentWidth, contentHeight);
    view.setAnchor(0.5f, 0.5f);
    view.setPosition(contentWidth / 2, contentHeight / 2);
    applyLook(view, animated ? hiddenLook(overlayOptions.effect) : kShownLook);
    overlayModal = overlayOptions.isModal && input;
    if (overlayModal) input->setModalRoot(layer);

    Scene& s = *overlay;
    dispatch(s, event(SceneEventName::Create, ScenePhase::None, overlayOptions.params));
    // Goes on only if the handler left this overlay in place; the check compares addresses and
    // does not read `s`.
    if (overlay.get() != &s) return;
    dispatch(s, event(SceneEventName::Show, ScenePhase::Will, overlayOptions.params));
    if (overlay.get() != &s || overlayState != OverlayState::Opening) return;

    if (!animated) {
      finishOpen();
      return;
    }
    animateTo(transitions, view, kShownLook, overlayOptions.timeMs);
    overlayTimer = life.setTimeout(overlayOptions.timeMs, [this] {
      overlayTimer = 0;
      finishOpen();
      pump();
    });
  }

  void finishOpen() {
    Busy b(*this);
    // Reached from the timer, from an opening without an effect and from a closing that cuts the
    // effect short; in another state there is nothing to finish.
    if (!overlay || overlayState != OverlayState::Opening) return;
    Group& v = overlay->view();
    transitions.cancelAll(v);
    applyLook(v, kShownLook);
    overlayState = OverlayState::Open;
    dispatch(*overlay, event(SceneEventName::Show, ScenePhase::Did, overlayOptions.params));
  }

  void closeOverlay(int timeMs, const std::string& effect) {
    if (overlayState == OverlayState::Opening) {
      // Closed before its opening effect ended: the opening completes at once first.
      if (overlayTimer) life.cancel(overlayTimer);
      overlayTimer = 0;
      // Sends show/did now, so a hide asked for 100 ms into a 300 ms opening still gives show/did
      // before hide/will.
      finishOpen();
    }
    // A hide with no overlay open, or with one already closing, ends here without an event.
    if (overlayState != OverlayState::Open) return;
    overlayState = OverlayState::Closing;
    // The modal routing stays until the overlay is gone: touches during the fade reach neither
    // the overlay nor the scene beneath.
    Group& view = overlay->view();
    leaveTouches(view);
    dispatch(*overlay, event(SceneEventName::Hide, ScenePhase::Will));

    const bool animated = timeMs > 0 && !effect.empty() && hasEffect(effect);
    if (!animated) {
      finishClose();
      return;
    }
    animateTo(transitions, view, hiddenLook(effect), timeMs);
    overlayTimer = life.setTimeout(timeMs, [this] {
      overlayTimer = 0;
      finishClose();
      pump();
    });
  }

  void finishClose() {
    Busy b(*this);
    if (!overlay) return;
    Scene& s = *overlay;
    transitions.cancelAll(s.view());
    if (overlayModal) input->setModalRoot(nullptr);
    overlayModal = false;
    dispatch(s, event(SceneEventName::Hide, ScenePhase::Did));
    dispatch(s, event(SceneEventName::Destroy));
    s.dropView();
    // Freed on the next turn: the handler that asked for the closing may still be running code
    // of the scene.
    std::shared_ptr<Scene> doomed(std::move(overlay));
    // The empty body is enough: the closure keeps the scene alive, and destroying its last copy
    // frees it. A shared_ptr lets the closure be copied, which a unique_ptr would not.
    loop.post([doomed] {});
    // Still Closing during hide/did and destroy, so a showOverlay made in those handlers waits in
    // `pending` until this step is over.
    overlayState = OverlayState::None;
    overlayOptions = {};
  }
};

SceneManager::SceneManager(EventLoop& loop, Stage& stage, Transitions& transitions)
    : impl_(std::make_unique<Impl>(*this, loop, stage, transitions)) {}

SceneManager::~SceneManager() = default;

// Timers end first, so none fires into the cleared state, and the raw scene pointers are nulled
// before their scenes are destroyed. `created` has to go too: a later scene at a reused address
// would otherwise count as created and miss its create event.
void SceneManager::clear() {
  Impl& s = *impl_;
  s.life.endAll();
  s.changeTimer = s.overlayTimer = 0;
  s.pending.clear();
  if (s.input && s.overlayModal) s.input->setModalRoot(nullptr);
  s.overlayModal = false;
  s.overlayState = Impl::OverlayState::None;
  s.overlayOptions = {};
  s.overlay.reset();
  s.current = s.leaving = nullptr;
  s.changing = false;
  s.created.clear();
  s.scenes.clear();
  s.factories.clear();
}

void SceneManager::setContentSize(float width, float height) {
  impl_->contentWidth = width;
  impl_->contentHeight = height;
}

void SceneManager::setInput(Input* input) {
  impl_->input = input;
}

void SceneManager::registerScene(const std::string& name, Factory factory) {
  // A second registration replaces the factory, but a go-to scene already made under that name
  // stays in use.
  impl_->factories[name] = std::move(factory);
}

void SceneManager::gotoScene(const std::string& name, SceneOptions options) {
  impl_->request({Impl::Request::Kind::Goto, name, std::move(options)});
}

void SceneManager::showOverlay(const std::string& name, SceneOptions options) {
  impl_->request({Impl::Request::Kind::ShowOverlay, name, std::move(options)});
}

void SceneManager::hideOverlay(int timeMs, const std::string& effect) {
  SceneOptions o;
  o.timeMs = timeMs;
  o.effect = effect;
  // The name stays empty because there is at most one overlay to close.
  impl_->request({Impl::Request::Kind::HideOverlay, {}, std::move(o)});
}

void SceneManager::removeHidden() {
  for (auto& [name, scene] : impl_->scenes)
    if (scene.get() != impl_->current && scene.get() != impl_->leaving) scene->dropView();
}

Scene* SceneManager::current() const {
  return impl_->current;
}

std::string SceneManager::currentName() const {
  return impl_->current ? impl_->current->name() : std::string();
}

Scene* SceneManager::overlay() const {
  return impl_->overlay.get();
}

bool SceneManager::overlayClosing() const {
  return impl_->overlayState == Impl::OverlayState::Closing;
}

// Looks only among scenes already made and never calls a factory. A go-to scene wins over an
// overlay of the same name.
Scene* SceneManager::find(const std::string& name) const {
  auto it = impl_->scenes.find(name);
  if (it != impl_->scenes.end()) return it->second.get();
  if (impl_->overlay && impl_->overlay->name() == name) return impl_->overlay.get();
  return nullptr;
}

bool SceneManager::transitioning() const {
  return impl_->changing || impl_->overlayState == Impl::OverlayState::Opening ||
         impl_->overlayState == Impl::OverlayState::Closing;
}

DisplayObject& SceneManager::overlayLayer() {
  return *impl_->overlayLayer.get();
}

}  // namespace drn
