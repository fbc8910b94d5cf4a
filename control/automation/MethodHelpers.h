#pragma once
// What the method rows of the member table share.

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "MemberTable.h"
#include "OperationCycle.h"
#include "TunelinkCtrl.h"
#include "link/Frame.h"
#include "platform/CodePage.h"

namespace plyrlink::methods {

using Args = std::span<Variant>;
using Call = Variant (*)(CTunelinkCtrl&, Args);

inline MemberEntry method(std::string_view name, Dispid dispid, ParamType result,
                          std::vector<ParamInfo> params, Call call) {
  return {{name, dispid, MemberKind::Method, result, std::move(params)},
          nullptr,
          nullptr,
          nullptr,
          call};
}

// A non-zero engine result is TRUE.
inline Variant boolResult(int result) { return Variant::boolean(result != 0); }

// A name on the player: UTF-8 from the container, the player code page in the engine. PC paths
// stay as given, in the file system's own encoding.
inline std::string playerText(const Variant& v) { return fromUtf8(v.asString()); }
inline Variant fromPlayer(const std::string& bytes) { return Variant::string(toUtf8(bytes)); }

// The memories by their words in the member names: the card (External, SmartMedia) and the
// internal memory (Internal, FlashMemory).
inline constexpr int kCard = kCardMemory;
inline constexpr int kInternal = kInternalMemory;

std::vector<MemberEntry> fileMethods();
std::vector<MemberEntry> listMethods();
std::vector<MemberEntry> playerMethods();
std::vector<MemberEntry> streamMethods();

}  // namespace plyrlink::methods
