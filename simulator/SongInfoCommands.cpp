// 0x90 0x1C m path: the title, artist and album the player finds in a song file's ID3 tags
// (an ID3v2 tag at the start wins over an ID3v1 tag at the end, field by field).

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "Commands.h"
#include "FatVolume.h"

namespace plyrsim {

namespace {

constexpr uint8_t kStatusOk = 0;
// Also the answer when the request is too short, the memory cannot be used or the path names a
// directory.
constexpr uint8_t kStatusNoFile = 1;
constexpr uint8_t kStatusNoSongInfo = 2;
constexpr size_t kId3v1Size = 128;
constexpr size_t kId3v2HeaderSize = 10;
// Tags beyond this size are not read: the player's buffer is small.
constexpr uint32_t kMaxId3v2Size = 64 * 1024;
// These widths add up to 130 bytes, which the length in the fixed reply's header depends on.
constexpr size_t kTitleField = 50, kArtistField = 30, kAlbumField = 50;
// T37 firmware up to this date answers with length-prefixed texts.
constexpr long kLastEarlyFormDate = 20000310;

// Both tag readers fill the same record; found means a tag was recognised, even if it gave no
// text.
struct SongTags {
  std::string title, artist, album;
  bool found = false;
};

// Returns fewer bytes than asked for when the file ends early and none when the seek fails, so
// callers check the size before they index.
std::vector<uint8_t> readAt(FatFileReader& reader, uint32_t offset, uint32_t length) {
  std::vector<uint8_t> bytes(length);
  if (!reader.seek(offset)) return {};
  bytes.resize(reader.read(bytes.data(), bytes.size()));
  return bytes;
}

// A fixed ID3v1 field: up to its first zero, trailing blanks dropped.
std::string v1Field(const std::vector<uint8_t>& tag, size_t offset, size_t size) {
  const auto begin = tag.begin() + static_cast<std::ptrdiff_t>(offset);
  const auto end = std::find(begin, begin + static_cast<std::ptrdiff_t>(size), uint8_t{0});
  std::string text(begin, end);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Must run after the ID3v2 reader, because it fills only the texts that are still empty.
void readId3v1(FatFileReader& reader, SongTags& tags) {
  if (reader.size() < kId3v1Size) return;
  // The size check above keeps this subtraction from wrapping on files shorter than a tag.
  const std::vector<uint8_t> tag = readAt(reader, reader.size() - kId3v1Size, kId3v1Size);
  if (tag.size() != kId3v1Size || tag[0] != 'T' || tag[1] != 'A' || tag[2] != 'G') return;
  tags.found = true;
  if (tags.title.empty()) tags.title = v1Field(tag, 3, 30);
  if (tags.artist.empty()) tags.artist = v1Field(tag, 33, 30);
  if (tags.album.empty()) tags.album = v1Field(tag, 63, 30);
}

// Seven bits count in each byte, high byte first: 00 00 02 01 is 2 * 128 + 1 = 257.
uint32_t syncSafe(const uint8_t* p) {
  return uint32_t{p[0] & 0x7Fu} << 21 | uint32_t{p[1] & 0x7Fu} << 14 | uint32_t{p[2] & 0x7Fu} << 7 |
         (p[3] & 0x7Fu);
}

// A text frame in ISO-8859-1 or UTF-8, up to its first zero; other encodings are not read.
std::string frameText(const uint8_t* data, size_t size) {
  if (size == 0 || (data[0] != 0 && data[0] != 3)) return {};
  const uint8_t* end = std::find(data + 1, data + size, uint8_t{0});
  return std::string(data + 1, end);
}

// ID3v2.3 and 2.4 tags: the TIT2, TPE1 and TALB frames.
void readId3v2(FatFileReader& reader, SongTags& tags) {
  const std::vector<uint8_t> header = readAt(reader, 0, kId3v2HeaderSize);
  if (header.size() != kId3v2HeaderSize || header[0] != 'I' || header[1] != 'D' || header[2] != '3')
    return;
  const uint8_t major = header[3];
  if (major != 3 && major != 4) return;
  tags.found = true;
  // A longer tag is cut here rather than rejected, so the frames that lie wholly within the first
  // 64 KB still count.
  const uint32_t size = std::min(syncSafe(&header[6]), kMaxId3v2Size);
  const std::vector<uint8_t> body = readAt(reader, kId3v2HeaderSize, size);
  size_t at = 0;
  // A zero where a frame id should start is padding and ends the walk, as does a rest too short
  // for a frame header.
  while (at + kId3v2HeaderSize <= body.size() && body[at] != 0) {
    const std::string id(body.begin() + static_cast<std::ptrdiff_t>(at),
                         body.begin() + static_cast<std::ptrdiff_t>(at + 4));
    // Version 2.4 stores frame sizes with seven bits per byte, 2.3 as plain big-endian: 00 00 01
    // 00 means 128 in the former and 256 in the latter.
    const uint32_t frameSize = major == 4 ? syncSafe(&body[at + 4]) : readBe32(body, at + 4);
    at += kId3v2HeaderSize;
    // The loop condition keeps at within the body, so the subtraction cannot wrap, and comparing
    // with the rest avoids overflow from a huge frame size. A frame crossing the cut ends the walk
    // here.
    if (frameSize > body.size() - at) break;
    const std::string text = frameText(&body[at], frameSize);
    // A repeated frame replaces the earlier text. One in an encoding that is not read leaves the
    // text empty, which lets the ID3v1 field fill it.
    if (id == "TIT2") tags.title = text;
    if (id == "TPE1") tags.artist = text;
    if (id == "TALB") tags.album = text;
    at += frameSize;
  }
}

// Cuts or zero-pads the text to exactly size bytes; a text that fills the field has no closing
// zero.
void putField(std::vector<uint8_t>& out, const std::string& text, size_t size) {
  const size_t n = std::min(text.size(), size);
  out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
  out.insert(out.end(), size - n, uint8_t{0});
}

void putPrefixed(std::vector<uint8_t>& out, const std::string& text) {
  const size_t n = std::min<size_t>(text.size(), 0xFFFF);
  putBe16(out, static_cast<uint16_t>(n));
  out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

// The date is compared as a yyyymmdd number, the limit included; a date that does not start with a
// number reads as 0 and counts as early.
bool answersEarlyForm(const ModelProfile& profile) {
  return profile.model.starts_with("T37") &&
         std::strtol(profile.date.c_str(), nullptr, 10) <= kLastEarlyFormDate;
}

void replyCurrentForm(Session& session, uint8_t status, const SongTags& tags) {
  std::vector<uint8_t> reply;
  // The length counts the colon, the three bytes 0x1C, status and 0, the 130 bytes of fields and
  // the final dot: 1 + 3 + 130 + 1 = 135.
  putHeader(reply, 135);
  reply.push_back(0x1C);
  reply.push_back(status);
  reply.push_back(0);
  putField(reply, tags.title, kTitleField);
  putField(reply, tags.artist, kArtistField);
  putField(reply, tags.album, kAlbumField);
  reply.push_back(kDot);
  session.reply(std::move(reply));
}

// Sends a short frame with the total size of the texts, then the texts as a second reply. A title
// "AB" with no artist or album makes 8 bytes: 00 02 41 42 00 00 00 00.
void replyEarlyForm(Session& session, uint8_t status, const SongTags& tags) {
  std::vector<uint8_t> texts;
  if (status == kStatusOk) {
    putPrefixed(texts, tags.title);
    putPrefixed(texts, tags.artist);
    putPrefixed(texts, tags.album);
  }
  // Texts that would not fit the 16-bit length are left out altogether.
  if (texts.size() > 0xFFFF) texts.clear();
  std::vector<uint8_t> reply;
  putHeader(reply, 6);
  reply.push_back(0x1C);
  reply.push_back(status);
  putBe16(reply, static_cast<uint16_t>(texts.size()));
  reply.push_back(kDot);
  session.reply(std::move(reply));
  // Nothing follows a size of 0, so the host must not wait for a second reply then.
  if (!texts.empty()) session.reply(std::move(texts));
}

}  // namespace

// Every request gets an answer: the status starts as no file and changes only once a file has been
// opened and searched for tags.
void songInformation(const Request& request, Session& session) {
  const auto body = request.body;
  SongTags tags;
  uint8_t status = kStatusNoFile;
  // The memory letter is the third byte of the body and the path is the rest; a missing or unknown
  // letter leaves the volume null.
  const std::optional<Memory> memory = body.size() > 2 ? memoryOf(body[2]) : std::nullopt;
  FatVolume* volume = memory ? usableVolume(session, *memory) : nullptr;
  if (volume != nullptr && body.size() > 3) {
    const std::string name(body.begin() + 3, body.end());
    const PlacedName placed = placeName(session, *memory, name);
    FatEntryInfo info;
    FatFileReader reader;
    // The entry is looked up before it is opened so that directories and volume labels are turned
    // away as no file.
    if (volume->find(placed.directory, placed.name, info) == FatStatus::Ok && !info.isDirectory() &&
        !info.isVolumeLabel() &&
        volume->openFile(placed.directory, placed.name, reader) == FatStatus::Ok) {
      // This order gives ID3v2 its precedence, since the second reader keeps texts already found.
      readId3v2(reader, tags);
      readId3v1(reader, tags);
      status = tags.found ? kStatusOk : kStatusNoSongInfo;
    }
  }
  if (answersEarlyForm(session.profile))
    replyEarlyForm(session, status, tags);
  else
    replyCurrentForm(session, status, tags);
}

}  // namespace plyrsim
