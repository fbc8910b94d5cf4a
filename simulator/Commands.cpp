#include "Commands.h"

#include <algorithm>
#include <array>
#include <string>

namespace plyrsim {

namespace {

constexpr uint8_t kHash = '#';
constexpr uint8_t kColon = ':';
constexpr uint8_t kDot = '.';
constexpr uint8_t kRefused = 1;

constexpr size_t kVersionField = 11;
constexpr size_t kDateField = 8;
constexpr size_t kModelField = 13;

// A text field of fixed size, blank-padded, cut when too long.
void putText(std::vector<uint8_t>& out, const std::string& text, size_t field) {
  const size_t n = std::min(text.size(), field);
  out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
  out.insert(out.end(), field - n, uint8_t{' '});
}

// The frame header of a reply whose LEN is len.
void putHeader(std::vector<uint8_t>& out, uint16_t len) {
  out.push_back(kHash);
  out.push_back(static_cast<uint8_t>(len >> 8));
  out.push_back(static_cast<uint8_t>(len & 0xFF));
  out.push_back(kColon);
}

// The seven-byte acknowledgement: '#', 0x00, 0x04, ':', command, STATUS, '.'.
void standardAck(uint8_t command, uint8_t status, std::vector<uint8_t>& reply) {
  putHeader(reply, 4);
  reply.push_back(command);
  reply.push_back(status);
  reply.push_back(kDot);
}

// Everything a handler sees: the whole frame and its command bytes (between ':' and '.').
struct Request {
  std::span<const uint8_t> frame;
  std::span<const uint8_t> body;
};

using Handler = bool (*)(const Request&, const CommandContext&, std::vector<uint8_t>&);

// 'Y': version, date and model of the player.
bool identify(const Request&, const CommandContext& context, std::vector<uint8_t>& reply) {
  putHeader(reply, 0x22);
  putText(reply, context.profile.version, kVersionField);
  putText(reply, context.profile.date, kDateField);
  putText(reply, context.profile.model, kModelField);
  reply.push_back(kDot);
  return true;
}

// 'I': the status reply, echoing the request's header.
bool interrogate(const Request&, const CommandContext& context, std::vector<uint8_t>& reply) {
  putHeader(reply, 3);
  reply.push_back(context.statusFlags);
  reply.push_back(kDot);
  return true;
}

// 'L', n: the link check. The request's first four bytes come back, then the flags and two more.
bool linkCheck(const Request& request, const CommandContext& context, std::vector<uint8_t>& reply) {
  reply.insert(reply.end(), request.frame.begin(), request.frame.begin() + 4);
  reply.push_back(context.statusFlags);
  reply.push_back(0x00);
  reply.push_back(kDot);
  return true;
}

// A command byte pattern; kAnyMemory matches the memory byte ('M' or 'S').
constexpr int16_t kAnyMemory = -1;

struct Command {
  std::array<int16_t, 3> key;
  size_t keyLength;
  Handler handler;
};

// New commands slot in here. The longest matching key wins.
constexpr std::array kCommands = {
    Command{{'Y'}, 1, identify},
    Command{{'I'}, 1, interrogate},
    Command{{'L'}, 1, linkCheck},
};

bool matches(const Command& command, std::span<const uint8_t> body) {
  if (body.size() < command.keyLength) return false;
  for (size_t i = 0; i < command.keyLength; ++i) {
    const int16_t want = command.key[i];
    if (want == kAnyMemory ? (body[i] != 'M' && body[i] != 'S') : body[i] != want) return false;
  }
  return true;
}

}  // namespace

bool answerFrame(std::span<const uint8_t> frame, const CommandContext& context,
                 std::vector<uint8_t>& reply) {
  reply.clear();
  if (frame.size() < 5) return false;  // not even '#', LEN, ':', '.'
  const Request request{frame, frame.subspan(4, frame.size() - 5)};
  const Command* best = nullptr;
  for (const Command& command : kCommands) {
    if (matches(command, request.body) && (best == nullptr || command.keyLength > best->keyLength))
      best = &command;
  }
  if (best != nullptr) return best->handler(request, context, reply);
  // Anything the player does not know is refused.
  standardAck(request.body.empty() ? uint8_t{0} : request.body[0], kRefused, reply);
  return true;
}

bool answerStation(const CommandContext& context, bool stationPresent,
                   std::vector<uint8_t>& reply) {
  reply.clear();
  if (!stationPresent) return false;
  reply.push_back(kColon);
  putText(reply, context.profile.stationVersion, kVersionField);
  putText(reply, context.profile.stationDate, kDateField);
  putText(reply, context.profile.stationModel, kModelField);
  reply.push_back(kDot);
  return true;
}

}  // namespace plyrsim
