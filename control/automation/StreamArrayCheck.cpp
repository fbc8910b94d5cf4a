/*
 * Tests a container's value in three steps, first that it is a byte array whose bounds match its
 * data, then its dimensions, then its lower bound and length, and returns the message for the
 * first step that fails.
 */
#include "StreamArrayCheck.h"

namespace plyrlink {

namespace {
constexpr uint32_t kLeastUpperBound = 1;
constexpr uint32_t kMostUpperBound = 511;

// The elements the bounds promise are all there.
bool wellFormed(const ByteArray& array) {
  if (array.bounds.empty()) return false;
  uint64_t elements = 1;
  // Bounds of 2 and 3 promise 6 elements, so the data must hold 6 bytes.
  for (const ArrayBound& b : array.bounds) elements *= b.elements;
  return elements == array.data.size();
}
}  // namespace

std::optional<std::string> streamArrayProblem(const Variant& value, const std::string& streamName) {
  const ByteArray* array = value.asBytes();
  if (!array || !wellFormed(*array)) return "Invalid parameter passed in " + streamName;
  if (array->bounds.size() != 1)
    return streamName + " : The array may only have a single dimension";
  const ArrayBound& b = array->bounds[0];
  // With no elements this wraps to 4294967295 and is rejected below; 512 elements give 511, the
  // largest accepted.
  const uint32_t upper = b.elements - 1;
  if (b.lowerBound != 0 || b.elements == 0 || upper < kLeastUpperBound || upper > kMostUpperBound)
    return streamName + ": The array(0-based) may have at most 512 elements";
  return std::nullopt;
}

}  // namespace plyrlink
