/*
 * Joins the four groups of method entries into one list, keeping each group's own order.
 */
#include "MethodHelpers.h"

namespace plyrlink {

std::vector<MemberEntry> methodMembers() {
  std::vector<MemberEntry> all;
  for (auto part : {methods::fileMethods(), methods::listMethods(), methods::playerMethods(),
                    methods::streamMethods()})
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace plyrlink
