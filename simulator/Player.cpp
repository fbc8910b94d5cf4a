#include <algorithm>
#include <cstring>
#include <deque>

#include "Commands.h"
#include "FrameParser.h"
#include "SimApi.h"

namespace plyrsim {

namespace {

// True once the clock has reached the given moment (the clock wraps like a tick count).
bool reached(uint32_t now, uint32_t moment) { return static_cast<int32_t>(now - moment) >= 0; }

struct Reply {
  std::vector<uint8_t> bytes;
  size_t position = 0;
  uint32_t readyAt = 0;

  size_t left() const { return bytes.size() - position; }
};

}  // namespace

struct Player::Impl {
  Impl(ModelProfile p, TimeSource n)
      : profile(std::move(p)),
        now(std::move(n)),
        parser([this](std::span<const uint8_t> command, bool bare) { take(command, bare); }) {}

  uint32_t time() const { return now ? now() : 0; }

  void take(std::span<const uint8_t> command, bool bare) {
    commands.emplace_back(command.begin(), command.end());
    if (faults.noAnswer) return;
    const CommandContext context{profile, statusFlags};
    const bool answered =
        bare ? answerStation(context, profile.dockingStation && !faults.noStation, scratch)
             : answerFrame(command, context, scratch);
    if (!answered) return;
    Reply reply;
    if (!faults.replyOverride.empty()) {
      reply.bytes = std::move(faults.replyOverride);
      faults.replyOverride.clear();
    } else {
      reply.bytes = scratch;
    }
    if (faults.wrongByte && !reply.bytes.empty())
      reply.bytes[0] = static_cast<uint8_t>(~reply.bytes[0]);
    reply.readyAt = time() + faults.lateMs;
    if (!reply.bytes.empty()) replies.push_back(std::move(reply));
  }

  // Copies ready reply bytes; with oneReply it stops at the end of the head reply.
  size_t copyOut(uint8_t* buffer, size_t length, bool oneReply) {
    size_t copied = 0;
    const uint32_t t = time();
    while (copied < length && !replies.empty() && reached(t, replies.front().readyAt)) {
      Reply& head = replies.front();
      const size_t n = std::min(head.left(), length - copied);
      std::memcpy(buffer + copied, head.bytes.data() + head.position, n);
      head.position += n;
      copied += n;
      if (head.left() == 0) {
        replies.pop_front();
        if (oneReply) break;
      }
    }
    return copied;
  }

  ModelProfile profile;
  TimeSource now;
  Faults faults;
  uint8_t statusFlags = 0;
  FrameParser parser;
  std::vector<std::vector<uint8_t>> commands;
  std::deque<Reply> replies;
  std::vector<uint8_t> scratch;
};

Player::Player(ModelProfile profile, TimeSource now)
    : impl_(std::make_unique<Impl>(std::move(profile), std::move(now))) {}

Player::~Player() = default;

void Player::receive(const uint8_t* data, size_t length) {
  if (data == nullptr || length == 0) return;
  impl_->parser.feed(data, length);
}

size_t Player::available() const {
  size_t total = 0;
  const uint32_t t = impl_->time();
  for (const Reply& reply : impl_->replies) {
    if (!reached(t, reply.readyAt)) break;  // replies leave in order
    total += reply.left();
  }
  return total;
}

size_t Player::send(uint8_t* buffer, size_t length) {
  if (buffer == nullptr) return 0;
  return impl_->copyOut(buffer, length, false);
}

size_t Player::sendReply(uint8_t* buffer, size_t length) {
  if (buffer == nullptr) return 0;
  return impl_->copyOut(buffer, length, true);
}

bool Player::midFrame() const { return impl_->parser.midFrame(); }

Faults& Player::faults() { return impl_->faults; }

const ModelProfile& Player::profile() const { return impl_->profile; }

const std::vector<std::vector<uint8_t>>& Player::commands() const { return impl_->commands; }

}  // namespace plyrsim
