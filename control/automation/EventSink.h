#pragma once
// The container's side of the event interface: the control calls it for every event it fires,
// synchronously on the thread that runs the control's member.

#include <span>

#include "DispatchTypes.h"
#include "Variant.h"

namespace plyrlink {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // One event by DISPID with its arguments in their declared order.
  virtual void onEvent(Dispid event, std::span<const Variant> args) = 0;
};

// The event DISPIDs.
namespace event {
inline constexpr Dispid kOnError = 1;
inline constexpr Dispid kOnMessage = 2;
inline constexpr Dispid kOnReceive = 3;
inline constexpr Dispid kOnSend = 4;
inline constexpr Dispid kOnConnected = 5;
inline constexpr Dispid kOnDisconnected = 6;
inline constexpr Dispid kOnCopy = 7;
inline constexpr Dispid kOnStop = 8;
}  // namespace event

}  // namespace plyrlink
