/*
 * Stores only written pages, in one map keyed by memory and page number, so read makes up an
 * erased page for a missing key and erase simply drops entries.
 */
#include "PhysicalPages.h"

#include "SimApi.h"

namespace plyrsim {

namespace {
std::pair<int, uint32_t> keyOf(Memory which, uint32_t number) {
  return {which == Memory::Internal ? 0 : 1, number};
}
}  // namespace

PhysicalPages::Page PhysicalPages::read(Memory which, uint32_t number) const {
  const auto found = pages_.find(keyOf(which, number));
  if (found != pages_.end()) return found->second;
  Page erased;
  erased.fill(0xFF);
  return erased;
}

void PhysicalPages::write(Memory which, uint32_t number, const Page& page) {
  pages_[keyOf(which, number)] = page;
}

void PhysicalPages::erase(Memory which) {
  const int memory = keyOf(which, 0).first;
  // The first half of the key is the memory, so the other memory's pages stay.
  std::erase_if(pages_, [memory](const auto& entry) { return entry.first.first == memory; });
}

}  // namespace plyrsim
