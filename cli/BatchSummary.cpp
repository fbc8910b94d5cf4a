/*
 * Turns the tallies into one closing line and an exit status; skipped files do not make it fail.
 */
#include "BatchSummary.h"

#include <cstdio>

namespace plyr {

std::string BatchSummary::text() const {
  return std::to_string(done_count_) + " " + done_ + ", " + std::to_string(skipped_) +
         " skipped (exists), " + std::to_string(failed_) + " failed";
}

int BatchSummary::finish() const {
  // Puts buffered results out ahead of the summary on stderr.
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", text().c_str());
  return failed_ > 0 ? 1 : 0;
}

}  // namespace plyr
