#pragma once
// The count of a command that works on many files, shown at its end on stderr:
// "12 sent, 1 skipped (exists), 0 failed".

#include <cstddef>
#include <string>

namespace plyr {

class BatchSummary {
 public:
  // done names what happened to a file that went through: "sent", "received", "removed".
  explicit BatchSummary(std::string done) : done_(std::move(done)) {}
  void succeeded() { ++done_count_; }
  void skipped() { ++skipped_; }
  void failed() { ++failed_; }
  size_t failures() const { return failed_; }
  std::string text() const;
  // Prints the text on stderr; the exit status: 1 when any file failed.
  int finish() const;

 private:
  std::string done_;
  size_t done_count_ = 0;
  size_t skipped_ = 0;
  size_t failed_ = 0;
};

}  // namespace plyr
