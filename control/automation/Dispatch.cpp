// The dispatch interface of the control, driven by the member table.

#include <algorithm>
#include <cctype>
#include <optional>

#include "MemberTable.h"
#include "TunelinkCtrl.h"

namespace plyrlink {

namespace {
// Void and Variant have no single value type and come out as Empty; asDeclared handles Variant
// before it gets here.
VarType varTypeOf(ParamType type) {
  switch (type) {
    case ParamType::I2:
      return VarType::I2;
    case ParamType::I4:
      return VarType::I4;
    case ParamType::Bool:
      return VarType::Bool;
    case ParamType::R8:
      return VarType::R8;
    case ParamType::String:
      return VarType::String;
    default:
      return VarType::Empty;
  }
}

// The value in the declared type; a Variant parameter takes anything.
std::optional<Variant> asDeclared(const Variant& value, ParamType type) {
  if (type == ParamType::Variant) return value;
  return value.convertedTo(varTypeOf(type));
}

// Lengths count too: this form of equal fails on names of different length. The cast to unsigned
// char keeps tolower defined for bytes above 127.
bool sameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// Every kind but PropertyPut reads the property, so a Method call on it returns its value too.
DispStatus invokeProperty(CTunelinkCtrl& ctrl, const MemberEntry& entry, InvokeKind kind,
                          std::span<Variant> args, Variant& result) {
  if (kind == InvokeKind::PropertyPut) {
    if (args.size() != 1) return DispStatus::BadParamCount;
    const std::optional<Variant> value = asDeclared(args[0], entry.description.type);
    if (!value) return DispStatus::TypeMismatch;
    entry.put(ctrl, *value);
    // The new value is put first; the engine's setting is only queued here, through the control,
    // and entries without an apply step skip it.
    if (entry.apply) ctrl.queueEngineSetting(entry.apply);
    return DispStatus::Ok;
  }
  if (!args.empty()) return DispStatus::BadParamCount;
  result = entry.get(ctrl);
  return DispStatus::Ok;
}

// Runs in three steps: the arguments are converted into a separate vector, the member works on
// that vector, and by-reference results are copied back to the caller. A mismatch at any argument
// returns before the member is called.
DispStatus invokeMethod(CTunelinkCtrl& ctrl, const MemberEntry& entry, InvokeKind kind,
                        std::span<Variant> args, Variant& result) {
  if (kind == InvokeKind::PropertyPut) return DispStatus::WrongKind;
  const std::vector<ParamInfo>& params = entry.description.params;
  if (args.size() != params.size()) return DispStatus::BadParamCount;
  std::vector<Variant> declared;
  declared.reserve(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    if (params[i].byRef) {
      if (!args[i].byRef()) return DispStatus::TypeMismatch;
      // The caller's incoming value is not passed on: the member gets an empty by-reference slot
      // to fill.
      declared.push_back(Variant().setByRef());
      continue;
    }
    std::optional<Variant> value = asDeclared(args[i], params[i].type);
    if (!value) return DispStatus::TypeMismatch;
    declared.push_back(std::move(*value));
  }
  {
    // Stop must reach a member that runs on another thread; everything else waits its turn.
    std::optional<ControlTurn> turn;
    if (entry.description.dispid != kDispidStop) turn.emplace(ctrl);
    result = entry.call(ctrl, declared);
  }
  // Reached only if the call did not throw, so a member that throws leaves the caller's variables
  // as they were.
  for (size_t i = 0; i < args.size(); ++i)
    if (params[i].byRef) args[i].assign(declared[i]);
  return DispStatus::Ok;
}
}  // namespace

// Events are skipped, so a name that only an event has counts as unknown; the first match in table
// order wins.
DispStatus CTunelinkCtrl::GetIDsOfNames(std::string_view name, Dispid& dispid) const {
  dispid = kDispidUnknown;
  for (const MemberEntry& entry : memberTable()) {
    if (entry.description.kind != MemberKind::Event && sameName(entry.description.name, name)) {
      dispid = entry.description.dispid;
      return DispStatus::Ok;
    }
  }
  return DispStatus::UnknownName;
}

DispStatus CTunelinkCtrl::Invoke(Dispid dispid, InvokeKind kind, std::span<Variant> args,
                                 Variant& result) {
  // Cleared first, so a refused call or a property put leaves an empty result and not an old one.
  result = Variant();
  const MemberEntry* entry = findMember(dispid, MemberKind::Method);
  if (!entry) return DispStatus::MemberNotFound;
  // A member's failure is its result and its events; nothing is thrown at the container.
  try {
    if (entry->description.kind == MemberKind::Property)
      return invokeProperty(*this, *entry, kind, args, result);
    return invokeMethod(*this, *entry, kind, args, result);
  } catch (...) {
    return DispStatus::Failed;
  }
}

std::vector<MemberDescription> CTunelinkCtrl::typeInfo(MemberKind kind) {
  std::vector<MemberDescription> members;
  for (const MemberEntry& entry : memberTable())
    if (entry.description.kind == kind) members.push_back(entry.description);
  return members;
}

}  // namespace plyrlink
