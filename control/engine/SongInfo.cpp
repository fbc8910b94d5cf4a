// Title, artist and album of a song file, as the player reads them from the file's tags.

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "EngineOperation.h"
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

// The texts as the reply gives them.
struct SongTexts {
  std::string title, artist, album;
};

// One question for a song's texts: the name the player knows the file by, the request, and
// the reply in the fixed form or the early, length-prefixed one. Failures are reported.
class SongInfoQuery : EngineOperation {
 public:
  SongInfoQuery(PlayerEngine& engine, int memory, const std::string& path)
      : EngineOperation(engine), memory_(memory), path_(path) {}

  bool run(SongTexts& out) { return findSentName() && request() && readReply(out); }

 private:
  // The file's short name from the listing, its directory listed again when it is missing.
  bool findSentName() {
    const size_t slash = path_.rfind('\\');
    const std::string dir = slash == std::string::npos ? std::string() : path_.substr(0, slash);
    const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    std::optional<std::string> shortName = listedShortName(e_, e_.fileList(memory_), name);
    if (!shortName) {
      const int listed =
          dir.empty() ? e_.RefreshCurrentDir(memory_)
                      : e_.base_ListDir(memory_, e_.model.changesDirectory ? dir + "\\" : dir);
      if (listed) shortName = listedShortName(e_, e_.fileList(memory_), name);
      if (!shortName) return fail(err::kFileMissing, msg::kFileMissing);
    }
    sent_ = dir.empty() ? *shortName : dir + "\\" + *shortName;
    // A path with a trailing backslash converts as a directory: every component in 8.3 form.
    if (e_.model.listsByPath && !dir.empty()) sent_ = shortDirectoryPath(path_ + "\\");
    // The request carries its length in one byte.
    return sent_.size() + 5 <= 0xFF || fail(err::kFileMissing, msg::kFileMissing);
  }

  bool request() {
    Frame frame;
    frame.add(uint8_t{0x90}).add(uint8_t{0x1C}).add(memoryByte(memory_)).add(sent_);
    const std::vector<uint8_t>& bytes = frame.bytes();
    e_.ReportProgress(msg::kRetrievingSongInfo);
    e_.ApplyTimeout(e_.ReadTimeout);
    return e_.SendBytes(bytes.data(), bytes.size()) != 0;
  }

  bool earlyForm() const {
    const long earlyUntil = e_.traits().earlySongInfoUntilDate;
    return earlyUntil != 0 &&
           std::strtol(e_.process().playerDate.c_str(), nullptr, 10) <= earlyUntil;
  }

  bool readReply(SongTexts& out) {
    const bool early = earlyForm();
    std::vector<uint8_t> reply(early ? kEarlyHeaderLength : kReplyLength);
    if (!e_.ReceiveBytes(reply.data(), reply.size()))
      return fail(err::kIllegalAck, msg::kIllegalAck);
    const uint8_t status = reply[5];
    if (status == kStatusNoFile) return fail(err::kFileMissing, msg::kFileMissing);
    if (status == kStatusNoSongInfo) return fail(err::kNoSongInfo, msg::kNoSongInfo);
    if (status != 0) return fail(err::kIllegalAck, msg::kIllegalAck);
    if (!early) {
      out.title = fieldText(&reply[kTitleOffset], kTitleField);
      out.artist = fieldText(&reply[kArtistOffset], kArtistField);
      out.album = fieldText(&reply[kAlbumOffset], kAlbumField);
      return true;
    }
    const uint16_t length = getBe16(&reply[6]);
    return length == 0 || readEarlyTexts(length, out);
  }

  // Title, artist and album, each with its length before it.
  bool readEarlyTexts(uint16_t length, SongTexts& out) {
    std::vector<uint8_t> texts(length);
    if (!e_.ReceiveBytes(texts.data(), texts.size()))
      return fail(err::kIllegalAck, msg::kIllegalAck);
    size_t offset = 0;
    SongTexts taken;
    if (!takePrefixedText(texts, offset, taken.title) ||
        !takePrefixedText(texts, offset, taken.artist) ||
        !takePrefixedText(texts, offset, taken.album))
      return fail(err::kIllegalAck, msg::kIllegalAck);
    out = std::move(taken);
    return true;
  }

  const int memory_;
  const std::string& path_;
  std::string sent_;
};
}  // namespace

int PlayerEngine::base_GetSongInfo(int memory, const std::string& path, std::string& title,
                                   std::string& album, std::string& artist) {
  album.clear();
  artist.clear();
  // Only the SM3 files of players that play them carry texts the player reads.
  if (!model.mpSmNamesAlike || GetExtension(path) != ".SM3") {
    title = path;
    return 1;
  }
  title.clear();
  SongTexts texts;
  if (!SongInfoQuery(*this, memory, path).run(texts)) return 0;
  title = std::move(texts.title);
  album = std::move(texts.album);
  artist = std::move(texts.artist);
  ReportProgress(msg::kReady);
  return 1;
}

}  // namespace plyrlink
