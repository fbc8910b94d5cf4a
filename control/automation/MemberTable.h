#pragma once
// The one table of the control's members: name, DISPID, kind, type and parameters, and the code
// that runs them. GetIDsOfNames, Invoke and the type information all read it.

#include <span>
#include <vector>

#include "DispatchTypes.h"
#include "Variant.h"

namespace plyrlink {

class CTunelinkCtrl;

struct MemberEntry {
  MemberDescription description;
  Variant (*get)(CTunelinkCtrl&) = nullptr;               // properties
  void (*put)(CTunelinkCtrl&, const Variant&) = nullptr;  // properties; the value has its type
  // Properties: what a put hands the engine, run with the control's turn (may be null).
  void (*apply)(CTunelinkCtrl&) = nullptr;
  // Methods: the arguments have their declared types; outputs are written into them.
  Variant (*call)(CTunelinkCtrl&, std::span<Variant>) = nullptr;
};

// Every member in DISPID order within its kind.
const std::vector<MemberEntry>& memberTable();
// Null when no member of the dispatch or event interface has the number.
const MemberEntry* findMember(Dispid dispid, MemberKind kind);

// The table's parts, one per kind.
std::vector<MemberEntry> propertyMembers();
std::vector<MemberEntry> methodMembers();
std::vector<MemberEntry> eventMembers();

}  // namespace plyrlink
