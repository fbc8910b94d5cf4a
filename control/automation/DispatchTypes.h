#pragma once
// The vocabulary of the dispatch interface: member numbers, call kinds, results and the
// description of a member that type information hands out.

#include <cstdint>
#include <string_view>
#include <vector>

namespace plyrlink {

using Dispid = int32_t;
inline constexpr Dispid kDispidUnknown = -1;
inline constexpr Dispid kDispidAboutBox = -552;
inline constexpr Dispid kDispidStop = 72;

// How a member is called; the numbers are the same at the C ABI.
enum class InvokeKind : int32_t { Method = 1, PropertyGet = 2, PropertyPut = 4 };

// The outcome of a call through the dispatch interface. A player failure is not a dispatch
// failure: it is the member's result plus its events.
enum class DispStatus : int32_t {
  Ok = 0,
  UnknownName = 1,
  MemberNotFound = 2,
  WrongKind = 3,
  BadParamCount = 4,
  TypeMismatch = 5,
  Failed = 6,
};

// The declared type of a parameter, a property or a result.
enum class ParamType : int32_t { Void = 0, I2, I4, Bool, R8, String, Variant };

struct ParamInfo {
  std::string_view name;
  ParamType type;
  bool byRef = false;
};

enum class MemberKind : int32_t { Property = 0, Method = 1, Event = 2 };

// A member as type information describes it.
struct MemberDescription {
  std::string_view name;
  Dispid dispid;
  MemberKind kind;
  ParamType type;  // the property's type or the method's result
  std::vector<ParamInfo> params;
};

}  // namespace plyrlink
