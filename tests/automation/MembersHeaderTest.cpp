// plyrlink_members.h names every member and event of the control with its DISPID, and nothing
// else: containers call by these numbers.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "automation/MemberTable.h"

namespace {

std::map<std::string, int> headerNumbers(const std::string& prefix) {
  std::ifstream in(PLYRLINK_MEMBERS_HEADER);
  std::stringstream text;
  text << in.rdbuf();
  const std::string content = text.str();
  const std::regex entry("\\b" + prefix + "(\\w+) = (-?\\d+)");
  std::map<std::string, int> numbers;
  for (auto it = std::sregex_iterator(content.begin(), content.end(), entry);
       it != std::sregex_iterator(); ++it)
    numbers[(*it)[1]] = std::stoi((*it)[2]);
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
