#pragma once
// A link for tests that run over each kind of link: its kind and whether a driver manages the
// parallel port. Tests are named "1_driver", "16_host" and so on.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace plyrtest {

struct LinkCase {
  int kind;
  bool driverManaged;
};

inline std::string linkCaseName(const ::testing::TestParamInfo<LinkCase>& info) {
  return std::to_string(info.param.kind) + (info.param.driverManaged ? "_driver" : "_host");
}

// Printed in test listings instead of the raw bytes of the case.
inline void PrintTo(const LinkCase& c, std::ostream* out) {
  *out << "link " << c.kind << (c.driverManaged ? ", driver" : ", host");
}

}  // namespace plyrtest
