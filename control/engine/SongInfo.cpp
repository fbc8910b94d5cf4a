// Title, artist and album of a song file, as the player reads them from the file's tags.

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "FileNames.h"
#include "ListedFile.h"
#include "PlayerEngine.h"
#include "link/ByteOrder.h"
#include "link/ErrorCodes.h"
#include "link/Frame.h"

namespace plyrlink {

namespace {
constexpr size_t kReplyLength = 138;
constexpr size_t kEarlyHeaderLength = 9;
constexpr size_t kTitleOffset = 7, kTitleField = 50;
constexpr size_t kArtistOffset = 57, kArtistField = 30;
constexpr size_t kAlbumOffset = 87, kAlbumField = 50;
// The control keeps each text in 128 bytes, its terminating zero included.
constexpr size_t kMaxText = 127;
// T37 players dated up to this day answer in the early, length-prefixed form.
constexpr uint8_t kStatusNoFile = 1;
constexpr uint8_t kStatusNoSongInfo = 2;

// The short name of the listed file whose short or long name is name.
std::optional<std::string> listedShortName(const PlayerEngine& engine, const FileList& list,
                                           const std::string& name) {
  const int32_t index = listedIndex(engine, list, name);
  if (index < 0) return std::nullopt;
  return list.entries[static_cast<size_t>(index)].shortName;
}

// Text of at most kMaxText bytes, never ending inside a double-byte character.
std::string cutText(const uint8_t* bytes, size_t length) {
  const std::string text(reinterpret_cast<const char*>(bytes), length);
  return text.substr(0, doubleByteSafeLength(text, kMaxText));
}

// A zero-terminated text in a fixed field; a full field has no zero of its own.
std::string fieldText(const uint8_t* field, size_t size) {
  const uint8_t* end = std::find(field, field + size, uint8_t{0});
  return cutText(field, static_cast<size_t>(end - field));
}

// Takes one length-prefixed text at offset; false when it runs past the data.
bool takePrefixedText(const std::vector<uint8_t>& data, size_t& offset, std::string& out) {
  if (offset + 2 > data.size()) return false;
  const size_t length = getBe16(&data[offset]);
  offset += 2;
  if (offset + length > data.size()) return false;
  out = cutText(data.data() + offset, length);
  offset += length;
  return true;
}
}  // namespace

int PlayerEngine::base_GetSongInfo(int memory, const std::string& path, std::string& title,
                                   std::string& album, std::string& artist) {
  if (!model.mpSmNamesAlike || GetExtension(path) != ".SM3") {
    title = path;
    album.clear();
    artist.clear();
    return 1;
  }
  title.clear();
  album.clear();
  artist.clear();

  const size_t slash = path.rfind('\\');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::optional<std::string> shortName = listedShortName(*this, fileList(memory), name);
  if (!shortName) {
    const int listed = dir.empty()
                           ? RefreshCurrentDir(memory)
                           : base_ListDir(memory, model.changesDirectory ? dir + "\\" : dir);
    if (listed) shortName = listedShortName(*this, fileList(memory), name);
    if (!shortName) {
      ReportError(err::kFileMissing, msg::kFileMissing);
      return 0;
    }
  }
  std::string sent = dir.empty() ? *shortName : dir + "\\" + *shortName;
  // A path with a trailing backslash converts as a directory: every component in 8.3 form.
  if (model.listsByPath && !dir.empty()) sent = shortDirectoryPath(path + "\\");
  if (sent.size() + 5 > 0xFF) {  // the request carries its length in one byte
    ReportError(err::kFileMissing, msg::kFileMissing);
    return 0;
  }

  Frame frame;
  frame.add(uint8_t{0x90}).add(uint8_t{0x1C}).add(memoryByte(memory)).add(sent);
  const std::vector<uint8_t>& request = frame.bytes();
  ReportProgress(msg::kRetrievingSongInfo);
  ApplyTimeout(ReadTimeout);
  if (!SendBytes(request.data(), request.size())) return 0;

  const long earlyUntil = traits().earlySongInfoUntilDate;
  const bool earlyForm =
      earlyUntil != 0 && std::strtol(process_.playerDate.c_str(), nullptr, 10) <= earlyUntil;
  std::vector<uint8_t> reply(earlyForm ? kEarlyHeaderLength : kReplyLength);
  if (!ReceiveBytes(reply.data(), reply.size())) {
    ReportError(err::kIllegalAck, msg::kIllegalAck);
    return 0;
  }
  const uint8_t status = reply[5];
  if (status == kStatusNoFile) {
    ReportError(err::kFileMissing, msg::kFileMissing);
    return 0;
  }
  if (status == kStatusNoSongInfo) {
    ReportError(err::kNoSongInfo, msg::kNoSongInfo);
    return 0;
  }
  if (status != 0) {
    ReportError(err::kIllegalAck, msg::kIllegalAck);
    return 0;
  }

  if (!earlyForm) {
    title = fieldText(&reply[kTitleOffset], kTitleField);
    artist = fieldText(&reply[kArtistOffset], kArtistField);
    album = fieldText(&reply[kAlbumOffset], kAlbumField);
  } else if (const uint16_t length = getBe16(&reply[6]); length != 0) {
    std::vector<uint8_t> texts(length);
    if (!ReceiveBytes(texts.data(), texts.size())) {
      ReportError(err::kIllegalAck, msg::kIllegalAck);
      return 0;
    }
    size_t offset = 0;
    std::string t, ar, al;
    if (!takePrefixedText(texts, offset, t) || !takePrefixedText(texts, offset, ar) ||
        !takePrefixedText(texts, offset, al)) {
      ReportError(err::kIllegalAck, msg::kIllegalAck);
      return 0;
    }
    title = std::move(t);
    artist = std::move(ar);
    album = std::move(al);
  }
  ReportProgress(msg::kReady);
  return 1;
}

}  // namespace plyrlink
