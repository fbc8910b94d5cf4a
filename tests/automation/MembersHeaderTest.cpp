// plyrlink_members.h names every member and event of the control with its DISPID, and nothing
// else: containers call by these numbers.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "automation/MemberTable.h"

namespace {

// The enumerators "  PREFIXName = number," of the header, one a line.
std::map<std::string, int> headerNumbers(const std::string& prefix) {
  std::ifstream in(PLYRLINK_MEMBERS_HEADER);
  std::map<std::string, int> numbers;
  const std::string lead = "  " + prefix;
  for (std::string line; std::getline(in, line);) {
    const size_t equals = line.find(" = ");
    if (!line.starts_with(lead) || equals == std::string::npos) continue;
    numbers[line.substr(lead.size(), equals - lead.size())] = std::stoi(line.substr(equals + 3));
  }
  return numbers;
}

std::map<std::string, int> tableNumbers(bool events) {
  std::map<std::string, int> numbers;
  for (const plyrlink::MemberEntry& entry : plyrlink::memberTable())
    if ((entry.description.kind == plyrlink::MemberKind::Event) == events)
      numbers[std::string(entry.description.name)] = entry.description.dispid;
  return numbers;
}

TEST(MembersHeader, NamesEveryMemberAndEventWithItsDispid) {
  EXPECT_EQ(headerNumbers("PLYRLINK_DISPID_"), tableNumbers(false));
  EXPECT_EQ(headerNumbers("PLYRLINK_EVENT_"), tableNumbers(true));
}

}  // namespace
