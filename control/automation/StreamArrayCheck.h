#pragma once
// What a stream write accepts: a one-dimensional array of 2 to 512 bytes with lower bound 0.

#include <optional>
#include <string>

#include "Variant.h"

namespace plyrlink {

// The message the container is shown for a value that is not such an array, or none.
// streamName is the name the messages give the member ("WriteStreamInSmartMedia").
std::optional<std::string> streamArrayProblem(const Variant& value, const std::string& streamName);

}  // namespace plyrlink
