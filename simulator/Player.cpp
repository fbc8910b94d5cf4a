// The player's byte flow: frames go to the command table, raw bytes to the data phase a command
// opened, and the replies leave in order, each when the clock lets it.

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>

#include "BoundedLog.h"
#include "Commands.h"
#include "FatVolume.h"
#include "FrameParser.h"
#include "SimApi.h"

namespace plyrsim {

namespace {

// True once the clock has reached the given moment (the clock wraps like a tick count).
bool reached(uint32_t now, uint32_t moment) { return static_cast<int32_t>(now - moment) >= 0; }

struct Reply {
  std::vector<uint8_t> bytes;
  size_t position = 0;
  std::unique_ptr<ReplyStream> stream;
  bool fileData = false;
  uint32_t readyAt = 0;

  uint64_t left() const { return stream ? stream->left() : bytes.size() - position; }
};

bool isFetch(std::span<const uint8_t> frame) {
  return frame.size() == 6 && frame[4] == 'F';  // '#', 0x00, 0x03, ':', 'F', '.'
}

}  // namespace

struct Player::Impl {
  Impl(ModelProfile p, TimeSource n, MemorySetup memories)
      : profile(std::move(p)),
        now(std::move(n)),
        session(profile, state, std::move(memories)),
        parser(
            [this](std::span<const uint8_t> command, bool bare) { return take(command, bare); }) {}

  uint32_t time() const { return now ? now() : 0; }

  // One complete command; false when raw bytes follow it.
  bool take(std::span<const uint8_t> command, bool bare) {
    appendBounded(commands, std::vector<uint8_t>(command.begin(), command.end()));
    if (bare || !isFetch(command)) {
      // A new command ends what is left of a file the host stopped reading, and a fetch the
      // host did not make.
      dropFileData();
      session.onFetch = nullptr;
    }
    if (bare) {
      answerStation(session, profile.dockingStation && !faults.noStation);
    } else {
      answerFrame(command, session);
    }
    queueReplies();
    if (session.dataPhase && session.dataPhase->finished()) session.dataPhase.reset();
    return session.dataPhase == nullptr;
  }

  bool receive(const uint8_t* data, size_t length) {
    if (session.refusing) return false;
    while (length > 0) {
      size_t used = 0;
      if (session.dataPhase) {
        used = session.dataPhase->take(data, length, session);
        queueReplies();
        if (session.refusing) return false;
        if (session.dataPhase->finished()) {
          session.dataPhase.reset();
          // A USB transfer ends with the phase: the rest of it is packet padding.
          if (session.link == Link::Usb) return true;
        } else if (used == 0) {
          return true;  // a phase that takes nothing and is not finished would stall the loop
        }
      } else {
        used = parser.feed(data, length);
        if (session.dataPhase && session.link == Link::Usb) return true;  // padding after the frame
      }
      data += used;
      length -= used;
    }
    return true;
  }

  void linkReset() {
    if (session.dataPhase) {
      session.dataPhase->abandon(session);
      session.dataPhase.reset();
    }
    session.refusing = false;
    session.onFetch = nullptr;
    session.takeReplies();
    replies.clear();
    parser.reset();
  }

  void dropFileData() {
    std::erase_if(replies, [](const Reply& reply) { return reply.fileData; });
  }

  // Moves what the handlers answered into the queue, as the faults say.
  void queueReplies() {
    for (Outgoing& out : session.takeReplies()) {
      if (faults.noAnswer) continue;
      Reply reply;
      reply.fileData = out.fileData;
      reply.stream = std::move(out.stream);
      if (!reply.stream) {
        if (!faults.replyOverride.empty()) {
          reply.bytes = std::exchange(faults.replyOverride, {});
        } else {
          reply.bytes = std::move(out.bytes);
        }
        if (faults.wrongByte && !reply.bytes.empty())
          reply.bytes[0] = static_cast<uint8_t>(~reply.bytes[0]);
      }
      reply.readyAt = time() + faults.lateMs;
      if (reply.left() > 0) replies.push_back(std::move(reply));
    }
  }

  // Copies ready reply bytes; with oneReply it stops at the end of the head reply, or of the
  // block a streamed reply is in.
  size_t copyOut(uint8_t* buffer, size_t length, bool oneReply) {
    size_t copied = 0;
    const uint32_t t = time();
    while (copied < length && !replies.empty() && reached(t, replies.front().readyAt)) {
      Reply& head = replies.front();
      size_t n = 0;
      bool boundary = false;
      if (head.stream) {
        size_t want = length - copied;
        if (oneReply) {
          want = std::min(want, head.stream->untilBoundary());
          boundary = want == head.stream->untilBoundary();
        }
        n = head.stream->read(buffer + copied, want);
        if (n == 0) head.stream.reset();  // a stream that dries up early ends its reply
      } else {
        n = std::min(head.bytes.size() - head.position, length - copied);
        std::memcpy(buffer + copied, head.bytes.data() + head.position, n);
        head.position += n;
      }
      copied += n;
      if (head.left() == 0) {
        replies.pop_front();
        if (oneReply) break;
      } else if (boundary) {
        break;
      }
    }
    return copied;
  }

  ModelProfile profile;
  TimeSource now;
  Faults faults;
  PlayerState state;
  // Declared before the replies: streamed replies read from the session's volumes.
  Session session;
  FrameParser parser;
  std::vector<std::vector<uint8_t>> commands;
  std::deque<Reply> replies;
};

Player::Player(ModelProfile profile, TimeSource now, MemorySetup memories)
    : impl_(std::make_unique<Impl>(std::move(profile), std::move(now), std::move(memories))) {}

Player::~Player() = default;

bool Player::receive(const uint8_t* data, size_t length, Link link) {
  if (data == nullptr || length == 0) return true;
  impl_->session.link = link;
  return impl_->receive(data, length);
}

void Player::linkReset() { impl_->linkReset(); }

size_t Player::available() const {
  size_t total = 0;
  const uint32_t t = impl_->time();
  for (const Reply& reply : impl_->replies) {
    if (!reached(t, reply.readyAt)) break;  // replies leave in order
    total += static_cast<size_t>(reply.left());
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

const std::string& Player::unavailable() const { return impl_->session.unavailable(); }

Faults& Player::faults() { return impl_->faults; }

const ModelProfile& Player::profile() const { return impl_->profile; }

ModelProfile& Player::profile() { return impl_->profile; }

PlayerState& Player::state() { return impl_->state; }

FatVolume* Player::memory(Memory which) { return impl_->session.volume(which); }

const std::string& Player::currentDirectory(Memory which) const {
  return impl_->session.currentDirectory(which);
}

bool Player::inDataPhase() const { return impl_->session.dataPhase != nullptr; }

const std::vector<std::vector<uint8_t>>& Player::commands() const { return impl_->commands; }

}  // namespace plyrsim
