// The event interface's members, for type information.

#include "MemberTable.h"

namespace plyrlink {

// These entries only describe the events; firing happens in CTunelinkCtrl. The parameters must
// keep the order and types of the arguments passed to fire there, for example current, total and
// rate for OnSend.
std::vector<MemberEntry> eventMembers() {
  using T = ParamType;
  // Shared by OnReceive, OnSend and OnCopy, which report alike.
  const std::vector<ParamInfo> progress = {
      {"intCurrent", T::I4}, {"intTotal", T::I4}, {"floatBPS", T::R8}};
  auto entry = [](std::string_view name, Dispid dispid, std::vector<ParamInfo> params) {
    return MemberEntry{{name, dispid, MemberKind::Event, T::Void, std::move(params)}};
  };
  return {
      entry("OnError", 1, {{"ErrorCode", T::I4}, {"ErrorMessage", T::String}}),
      entry("OnMessage", 2, {{"strMessage", T::String}}),
      entry("OnReceive", 3, progress),
      entry("OnSend", 4, progress),
      entry("OnConnected", 5, {}),
      entry("OnDisconnected", 6, {}),
      entry("OnCopy", 7, progress),
      entry("OnStop", 8, {}),
  };
}

}  // namespace plyrlink
