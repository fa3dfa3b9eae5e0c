#pragma once
// A whole headless host for the engine's own tests: a 360 x 780 screen laid out in the engine's
// test content area, the fake ad network, a throwaway data directory, and a quiet console.
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/host/host.h"
#include "platform/native/native.h"
#include "tests/support/display_fixture.h"
#include "tests/support/fake_ads.h"
#include "tests/support/temp_dir.h"

namespace drn::test {

// `name` names the data directory; with `manualClock` the test moves time itself.
inline std::unique_ptr<Host> makeHeadlessHost(const std::string& name, bool manualClock = true) {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
  HostOptions o;
  o.headless = true;
  o.pixelWidth = 360;
  o.pixelHeight = 780;
  o.resourcesDir = DRN_RESOURCES_DIR;
  o.dataDir = makeTempDir(name);
  o.manualClock = manualClock;
  o.makeAds = [] { return std::make_unique<FakeAds>(); };
  o.content = engineTestContent();
  auto host = std::make_unique<Host>(o);
  host->platform().native.log().setEcho(false);
  return host;
}

}  // namespace drn::test
