#pragma once
// The clock, devices and trace an engine runs on when nobody supplies them: the real clock,
// the devices named by PLYRLINK_DEVICE (real hardware by default) and the PLYRLINK_TRACE log.

#include <memory>

#include "link/DeviceSeams.h"
#include "link/LinkTrace.h"
#include "platform/Clock.h"

namespace plyrlink {

struct EngineEnvironment {
  std::unique_ptr<Clock> clock;
  std::unique_ptr<DeviceProvider> devices;
  std::unique_ptr<LinkTrace> trace;

  static std::unique_ptr<EngineEnvironment> fromProcessEnvironment();
};

}  // namespace plyrlink
