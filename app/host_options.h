#pragma once
// What the engine is told of the app: the build's screen, frame rate and identity, its settings
// file and the options it adds to the command line.
#include "platform/host/host.h"

namespace drn {

HostOptions appHostOptions();

}  // namespace drn
