// Raw page access by physical number ('s'/'m' then 'R' or 'W').

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "Commands.h"
#include "PhysicalPages.h"

namespace plyrsim {

namespace {
// A request body is the memory letter, 'R' or 'W', then the page number as four big-endian bytes:
// 2 + 4 = 6.
constexpr size_t kNumberOffset = 2;
constexpr size_t kBlockBody = 6;
constexpr uint8_t kAccepted = 0;
constexpr uint8_t kRefused = 1;

std::optional<Memory> blockMemoryOf(uint8_t letter) {
  if (letter == 'm') return Memory::Internal;
  if (letter == 's') return Memory::Card;
  return std::nullopt;
}

// Physical numbers beyond the memory's last page name no page.
bool onMemory(const Session& session, Memory which, uint32_t number) {
  // The division drops a partial page at the end, and a memory of size 0 has no valid number.
  const uint64_t bytes =
      which == Memory::Internal ? session.profile.internalBytes : session.profile.cardBytes;
  return number < bytes / PhysicalPages::kDataBytes;
}

// The 528 bytes of a page and '.', then the player's verdict.
class PageReceiver final : public DataPhase {
 public:
  PageReceiver(Memory which, uint32_t number, bool valid)
      : which_(which), number_(number), valid_(valid) {}

  // Bytes may come in pieces, so got_ carries the count from call to call. After 500 bytes, a
  // piece of 100 fills the last 29 of 529, and a parallel link leaves the other 71 for the next
  // command.
  size_t take(const uint8_t* data, size_t length, Session& session) override {
    const size_t used = std::min(length, bytes_.size() - got_);
    std::copy_n(data, used, bytes_.begin() + static_cast<std::ptrdiff_t>(got_));
    got_ += used;
    if (got_ < bytes_.size()) return used;
    finished_ = true;
    const bool whole = bytes_.back() == kDot;
    // A number out of range or a wrong closing byte leaves the pages untouched; the host learns of
    // it only from the verdict below.
    if (valid_ && whole) {
      PhysicalPages::Page page;
      std::copy_n(bytes_.begin(), page.size(), page.begin());
      session.state.pages.write(which_, number_, page);
    }
    session.reply(statusReply(valid_ && whole ? kAccepted : kRefused));
    // On USB the page comes in one transfer of its own: the rest of it is padding.
    return session.link == Link::Usb ? length : used;
  }
  bool finished() const override { return finished_; }

 private:
  Memory which_;
  uint32_t number_;
  bool valid_;
  std::array<uint8_t, PhysicalPages::kPageBytes + 1> bytes_{};
  size_t got_ = 0;
  bool finished_ = false;
};
}  // namespace

void readPhysicalBlock(const Request& request, Session& session) {
  const std::optional<Memory> which = blockMemoryOf(request.body[0]);
  // This check must come before readBe32, which does not test bounds. A body of another length
  // gets no reply.
  if (!which || request.body.size() != kBlockBody) return;
  const uint32_t number = readBe32(request.body, kNumberOffset);
  session.reply({request.frame.begin(), request.frame.end()});
  // The page is read at the fetch, not now, so the memory and number are captured by value: the
  // request only views the frame's bytes.
  session.onFetch = [which = *which, number](Session& s) {
    const PhysicalPages::Page page = s.state.pages.read(which, number);
    std::vector<uint8_t> data(page.begin(), page.end());
    data.push_back(kDot);
    s.reply(std::move(data));
  };
}

void writePhysicalBlock(const Request& request, Session& session) {
  const std::optional<Memory> which = blockMemoryOf(request.body[0]);
  if (!which || request.body.size() != kBlockBody) return;
  const uint32_t number = readBe32(request.body, kNumberOffset);
  session.reply({request.frame.begin(), request.frame.end()});
  // A number out of range opens the phase too, so the page's bytes are collected and then refused
  // instead of reaching the frame parser.
  session.dataPhase =
      std::make_unique<PageReceiver>(*which, number, onMemory(session, *which, number));
}

}  // namespace plyrsim
