/*
 * Joins the property, method and event rows into one table, built on the first call and kept from
 * then on, and searches it by number.
 */
#include "MemberTable.h"

namespace plyrlink {

const std::vector<MemberEntry>& memberTable() {
  static const std::vector<MemberEntry> table = [] {
    std::vector<MemberEntry> all = propertyMembers();
    for (auto part : {methodMembers(), eventMembers()})
      all.insert(all.end(), part.begin(), part.end());
    return all;
  }();
  return table;
}

const MemberEntry* findMember(Dispid dispid, MemberKind kind) {
  for (const MemberEntry& entry : memberTable()) {
    // Properties and methods share one number space, events have their own.
    const bool sameInterface =
        (entry.description.kind == MemberKind::Event) == (kind == MemberKind::Event);
    if (entry.description.dispid == dispid && sameInterface) return &entry;
  }
  return nullptr;
}

}  // namespace plyrlink
