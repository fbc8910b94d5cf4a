// plyrlink_errors.h names every error code the control may report, and no other.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "link/ErrorCodes.h"

namespace {

// Reads the enumerators as text: from "  PLYRLINK_ERROR_X = 12," it skips the three characters of
// " = ", and stoi stops at the comma, giving 12. A file that can't be opened gives an empty set.
std::set<int> headerCodes() {
  std::ifstream in(PLYRLINK_ERRORS_HEADER);
  std::set<int> codes;
  for (std::string line; std::getline(in, line);) {
    const size_t equals = line.find(" = ");
    if (line.starts_with("  PLYRLINK_ERROR_") && equals != std::string::npos)
      codes.insert(std::stoi(line.substr(equals + 3)));
  }
  return codes;
}

// Being a set, it holds a code once even if several pairs share it.
std::set<int> tableCodes() {
  int count = 0;
  const plyrlink::ErrorPair* pairs = plyrlink::errorPairs(count);
  std::set<int> codes;
  for (int i = 0; i < count; ++i) codes.insert(pairs[i].code);
  return codes;
}

TEST(ErrorsHeader, NamesEveryCodeOfTheControlsTable) { EXPECT_EQ(headerCodes(), tableCodes()); }

}  // namespace
