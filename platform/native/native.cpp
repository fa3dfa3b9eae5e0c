#include "platform/native/native.h"

#include <SDL.h>

#include "platform/display/display.h"
#include "platform/native/alert_view.h"
#include "platform/native/url_launcher.h"
#include "platform/net/web_address.h"

namespace drn {

struct Native::Impl {
  Display& display;
  Input& input;
  AppIdentity app;
  LogSink log;
  // The top layer of the stage: alerts sit above scenes, overlays and ads.
  Handle<Group> layer;
  std::vector<AlertRecord> alerts;
  std::vector<std::string> opened;
  std::string statusBar, systemUi;
  bool idleTimer = true;

  Impl(Display& d, Input& i, AppIdentity a) : display(d), input(i), app(std::move(a)) {}
};

Native::Native(Display& display, Input& input, AppIdentity app)
    : impl_(std::make_unique<Impl>(display, input, std::move(app))) {
  auto& layer = display.stage().add<Group>();
  layer.name = "alertLayer";
  impl_->layer = layer.handle<Group>();
}

Native::~Native() {
  // Our layer's handlers point at this object: take it off the stage with us.
  if (Group* layer = impl_->layer.get()) layer->detach();
}

LogSink& Native::log() {
  return impl_->log;
}

void Native::print(const std::string& line) {
  impl_->log.write(line);
}

void Native::printAll(LineBlock lines) {
  impl_->log.writeAll(std::move(lines));
}

void Native::showAlert(const std::string& title, const std::string& message,
                       std::vector<std::string> buttons, std::function<void(int index)> onButton) {
  Group* layer = impl_->layer.get();
  if (!layer) return;
  size_t which = impl_->alerts.size();
  impl_->alerts.push_back({title, message, buttons, true});
  layer->toFront();
  auto& view = layer->add<Group>();
  view.name = "alert";
  Handle<Group> viewHandle = view.handle<Group>();
  Impl* impl = impl_.get();
  // The alert does not block: it is a set of display objects, and the loop goes on running
  // timers and transfers while it waits for a button.
  buildAlertView(view, impl_->display.fonts(), impl_->display.metrics(),
                 {title, message, std::move(buttons)},
                 [impl, which, viewHandle, onButton = std::move(onButton)](size_t k) {
                   if (!impl->alerts[which].open) return;
                   impl->alerts[which].open = false;
                   if (Group* v = viewHandle.get()) v->removeSelf();
                   if (onButton) onButton(int(k) + 1);
                 });
}

const std::vector<AlertRecord>& Native::alerts() const {
  return impl_->alerts;
}

bool Native::alertOpen() const {
  for (const auto& a : impl_->alerts) {
    if (a.open) return true;
  }
  return false;
}

bool Native::openURL(const std::string& url) {
  if (!isWebAddress(url)) return false;
  bool started =
      urlLauncher ? urlLauncher(url) : launchDesktopBrowser(url, impl_->app.environmentPrefix);
  if (started) impl_->opened.push_back(url);
  return started;
}

const std::vector<std::string>& Native::openedURLs() const {
  return impl_->opened;
}

void Native::setStatusBar(const std::string& style) {
  impl_->statusBar = style;
}
const std::string& Native::statusBar() const {
  return impl_->statusBar;
}

void Native::setAndroidSystemUiVisibility(const std::string& mode) {
  impl_->systemUi = mode;
}
const std::string& Native::androidSystemUiVisibility() const {
  return impl_->systemUi;
}

void Native::setIdleTimer(bool enabled) {
  impl_->idleTimer = enabled;
  // The desktop's counterpart of the idle timer is the screen saver.
  if (enabled) {
    SDL_EnableScreenSaver();
  } else {
    SDL_DisableScreenSaver();
  }
}
bool Native::idleTimer() const {
  return impl_->idleTimer;
}

const std::string& Native::appName() const {
  return impl_->app.name;
}

}  // namespace drn
