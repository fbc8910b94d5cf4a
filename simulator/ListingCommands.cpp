// The link check, the fetch, directory listings and the current directory of each memory.

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "Commands.h"
#include "FatVolume.h"
#include "PlayerCodePage.h"

namespace plyrsim {

namespace {

constexpr uint8_t kAccepted = 0;
constexpr uint8_t kRefused = 1;
// LEN of the listing data is 16 bits: 8 bytes of space figures and at most 2047 entries.
constexpr size_t kMaxListedEntries = (std::numeric_limits<uint16_t>::max() - 8) / kFatEntryBytes;
constexpr size_t kSizeOffset = 28;
constexpr size_t kAttributeOffset = 11;

uint32_t clamp32(uint64_t value) {
  return static_cast<uint32_t>(std::min<uint64_t>(value, std::numeric_limits<uint32_t>::max()));
}

// The nine-byte answer to a listing request: the listing's length, or a refusal in byte 5.
std::vector<uint8_t> listingReply(uint8_t letter, uint8_t command, uint16_t length) {
  std::vector<uint8_t> reply;
  putHeader(reply, 6);
  reply.insert(reply.end(), {letter, command});
  putBe16(reply, length);
  reply.push_back(kDot);
  return reply;
}

// Answers a listing of directory and keeps the listing data for the fetch that follows.
void sendListing(Session& session, uint8_t letter, uint8_t command, const std::string& directory) {
  const Memory memory = *memoryOf(letter);
  FatVolume* volume = usableVolume(session, memory);
  std::vector<uint8_t> entries;
  if (volume == nullptr || volume->rawEntries(directory, entries) != FatStatus::Ok) {
    session.reply(listingReply(letter, kRefused, 0));
    return;
  }
  entries.resize(std::min(entries.size(), kMaxListedEntries * kFatEntryBytes));
  if (session.profile.bigEndianSizes) {
    for (size_t at = 0; at + kFatEntryBytes <= entries.size(); at += kFatEntryBytes) {
      if (entries[at + kAttributeOffset] == kFatAttrLongName) continue;  // name characters there
      std::reverse(entries.begin() + static_cast<std::ptrdiff_t>(at + kSizeOffset),
                   entries.begin() + static_cast<std::ptrdiff_t>(at + kSizeOffset + 4));
    }
  }
  std::vector<uint8_t> data;
  data.reserve(8 + entries.size() + 1);
  putBe32(data, clamp32(volume->totalBytes()));
  putBe32(data, clamp32(volume->freeBytes()));
  data.insert(data.end(), entries.begin(), entries.end());
  data.push_back(kDot);
  session.reply(listingReply(letter, command, static_cast<uint16_t>(data.size() - 1)));
  session.onFetch = [data = std::move(data)](Session& s) mutable { s.reply(std::move(data)); };
}

}  // namespace

// 'L', n: the request's first four bytes, the status byte and two more.
void linkCheck(const Request& request, Session& session) {
  std::vector<uint8_t> reply(request.frame.begin(), request.frame.begin() + 4);
  reply.insert(reply.end(), {session.state.statusByte(), 0x00, kDot});
  session.reply(std::move(reply));
}

// 'F': whatever the last command left to fetch, else the status byte.
void fetch(const Request&, Session& session) {
  if (auto action = std::exchange(session.onFetch, nullptr)) {
    action(session);
    return;
  }
  session.reply(statusReply(session.state.statusByte()));
}

// m 'G': the memory's current directory (the root unless the model changes directories).
void listDirectory(const Request& request, Session& session) {
  const uint8_t letter = request.body[0];
  sendListing(session, letter, 'G', session.currentDirectory(*memoryOf(letter)));
}

// m 'g' path: the directory the path names.
void listPath(const Request& request, Session& session) {
  const uint8_t letter = request.body[0];
  if (!session.profile.pathListing) {
    session.reply(listingReply(letter, kRefused, 0));
    return;
  }
  const std::string path(request.body.begin() + 2, request.body.end());
  sendListing(session, letter, 'g', path.empty() ? std::string("\\") : path);
}

// m 0xE2 P path: makes path the memory's current directory.
void changeDirectory(const Request& request, Session& session) {
  const auto body = request.body;
  const Memory memory = *memoryOf(body[0]);
  FatVolume* volume = usableVolume(session, memory);
  const bool wellFormed = body.size() >= 3 && body.size() == size_t{3} + body[2];
  if (!session.profile.changeDir || volume == nullptr || !wellFormed) {
    session.reply(statusReply(kRefused));
    return;
  }
  const std::string path(body.begin() + 3, body.end());
  const std::optional<std::string> directory =
      resolveHostPath(*volume, path, PlayerCodePage(session.profile.codePage));
  if (!directory) {
    session.reply(statusReply(kRefused));
    return;
  }
  session.currentDirectory(memory) = *directory;
  session.reply(statusReply(kAccepted));
}

}  // namespace plyrsim
