/*
 * Prepares the sending of a file by free functions that work on the PlayerEngine handed to them
 * and leave their results in its staging, process and transfer state. A refused announcement, a
 * full root directory or an unusable block size is reported through ReportError before the failing
 * value is returned, so a caller need only stop; a title image that cannot be made just counts as
 * 0 bytes. setUpSendBlocks has to come before enterDataPhase, which derives the packet size from
 * the block size stored in the staging.
 */
#include "UploadSteps.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <new>

#include "FileNames.h"
#include "PlayerEngine.h"
#include "TitleImage.h"
#include "link/ErrorCodes.h"
#include "link/Frame.h"
#include "platform/CodePage.h"

namespace plyrlink {

namespace {
// Players ask for 512 to 16384 bytes; an exponent far beyond that is a garbled answer and would
// have us allocate gigabytes.
constexpr uint64_t kLargestBlock = 1u << 20;
constexpr uint32_t kSmallCardBytes = 0x800000;
constexpr uint32_t kSmallCardHeader = 8192;
constexpr const char* kTitleImageExtensions[] = {".MP3", ".AAC", ".SM3", ".WMA",
                                                 ".SC4", ".SMP", ".DGF"};
// The font header the title image's player expects.
constexpr const char* kTitleFontHeaderTag = "VOXAFNT000001";

// Name characters that fit in the root directory's remaining entries: 13 per 32-byte entry.
int32_t roomFor(int64_t bytesLeft) { return bytesLeft > 0 ? int32_t(bytesLeft / 32 * 13) : 0; }

// The number of a code page given by its iconv name ("CP949" gives 949), 0 when it has none.
int32_t codePageNumber(const std::string& name) {
  // Only the first run of digits counts: "ISO-8859-1" gives 8859, since strtol stops at the second
  // hyphen.
  const size_t digits = name.find_first_of("0123456789");
  if (digits == std::string::npos) return 0;
  return static_cast<int32_t>(std::strtol(name.c_str() + digits, nullptr, 10));
}

bool refuse(PlayerEngine& e, int code, int message) {
  e.ReportError(code, message);
  return false;
}
}  // namespace

// A text that ends in a separator gives an empty string.
std::string afterLast(const std::string& text, const char* separators) {
  const size_t at = text.find_last_of(separators);
  return at == std::string::npos ? text : text.substr(at + 1);
}

uint32_t drawTitleImage(PlayerEngine& e, TitleImage& image, int memory,
                        const std::string& shortName, const std::string& text) {
  if (!e.model.drawsTitleImages) return 0;
  const std::string extension = GetExtension(shortName);
  const auto* end = std::end(kTitleImageExtensions);
  // The comparison is exact, so an extension matches only in upper case.
  if (std::find(std::begin(kTitleImageExtensions), end, extension) == end) return 0;
  if (!image.load()) return 0;
  // This overwrites the engine's own CodePage setting, which keeps the new value after the call.
  if (e.AutoCodePage) e.CodePage = codePageNumber(playerCodePage());
  TitleImageText drawn;
  drawn.fontSource = e.SelectFontSource;
  drawn.fontName = e.FontName;
  drawn.codePage = e.CodePage;
  drawn.headerTag = kTitleFontHeaderTag;
  drawn.shortName = shortName;
  drawn.text = text;
  if (!image.draw(drawn)) return 0;
  const bool smallCard = memory == kCardMemory && e.fileList(memory).totalSpace < kSmallCardBytes;
  return smallCard ? kSmallCardHeader : static_cast<uint32_t>(TitleImage::kImageBytes);
}

std::vector<uint8_t> buildFileAnnouncement(PlayerEngine& e, const FileAnnouncement& a,
                                           size_t& longNameBytes) {
  Frame frame{memoryByte(a.memory), 0x90, 0x17, 0x02, a.formByte};
  // The wait travels in one byte as WriteTimeout / 100, kept between 30 and 255: 3000 or less
  // gives 30, 5000 gives 50, 30000 is capped at 255.
  const uint32_t timeout = e.WriteTimeout > 3000 ? std::min(e.WriteTimeout / 100, 255u) : 30;
  frame.addBe16(a.stamp.date).addBe16(a.stamp.time).addBe32(a.size);
  frame.add(static_cast<uint8_t>(timeout)).add(uint8_t{0});
  frame.add(static_cast<uint8_t>(a.shortName.size())).add(a.shortName);
  // The length byte above wraps for a name over 255 bytes (300 would be sent as 44), so the true
  // size is checked here and such a frame is never returned.
  bool fits = a.shortName.size() <= kLargestAnnouncement;
  longNameBytes = 0;
  if (a.longForm) {
    const int max = e.traits().longNameLimit;
    std::string longName;
    e.base_MakeUniqueName(a.memory, longName, a.target, max);
    if (a.voiceStripped && longName.size() >= 3) longName.replace(longName.size() - 3, 3, "SC4");
    const std::u16string utf16 = toUtf16(afterLast(longName, "\\"), playerCodePage());
    // Each UTF-16 unit takes two bytes, so 127 units (254 bytes) still fit the length byte and 128
    // do not.
    longNameBytes = 2 * utf16.size();
    fits = fits && longNameBytes <= kLargestAnnouncement;
    frame.add(uint8_t{0}).add(static_cast<uint8_t>(longNameBytes));
    // Units go out low byte first, unlike the big-endian date, time and size fields.
    for (char16_t c : utf16) frame.add({static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
  }
  // The player reads one length byte: a longer announcement cannot be made.
  if (fits && frame.bytes().size() - 3 <= kLargestAnnouncement) return frame.bytes();
  e.ReportError(err::kFileInfoSend, msg::kFileInfoSend);
  return {};
}

bool rootDirectoryHasRoom(PlayerEngine& e, int memory, const std::string& shortName,
                          const std::string& target, int32_t needChars, int32_t longNameChars) {
  const FileList& list = e.fileList(memory);
  const int64_t used = e.listing(memory).rootLength;
  const ModelTraits& player = e.traits();
  if (IsTopLevelPath(shortName) && !e.model.changesDirectory) {
    if (player.rootEntryLimit != 0) {
      if (list.count > player.rootEntryLimit)
        return refuse(e, err::kRootDirFull, msg::kRootDirFull);
    } else {
      // Room is counted in whole 32-byte entries: with 7904 bytes used, 64 remain, which is 2
      // entries or 26 characters before the reserved ones are taken off.
      const int32_t room = roomFor(7968 - used) - player.rootReservedChars;
      if (room < needChars) return refuse(e, err::kRootDirFull, msg::kRootDirFull);
    }
  }
  if (e.model.changesDirectory) {
    // An empty directory thus offers 511 entries (6643 characters), or 255 entries (3315
    // characters) under the smaller cap.
    int64_t cap = 16352;
    if (IsTopLevelPath(target) || (memory == kCardMemory && list.totalSpace <= kSmallCardBytes))
      cap = 8160;
    if (roomFor(cap - used) < longNameChars) return refuse(e, err::kRootDirFull, msg::kRootDirFull);
  }
  return true;
}

bool setUpSendBlocks(PlayerEngine& e, uint8_t exponent, uint32_t blocks) {
  // The remainder keeps the shift within the 64-bit type for any byte received. Exponent 5 gives
  // 16384 bytes; 11 gives 1 MiB, the largest accepted; 12 is refused.
  const uint64_t blockSize = uint64_t{512} << (exponent % 32);
  if (blockSize > kLargestBlock) return refuse(e, err::kNoSendMemory, msg::kNoSendMemory);
  e.staging.blockSize = static_cast<uint32_t>(blockSize);
  const size_t staging = size_t{blocks} * e.staging.blockSize;
  try {
    e.staging.block.assign(staging, 0);
    // Outside ECC mode this buffer is left empty, so eccMode must be settled before the call.
    e.staging.eccSector.assign(e.process().eccMode ? staging : 0, 0);
  } catch (const std::bad_alloc&) {
    return refuse(e, err::kNoSendMemory, msg::kNoSendMemory);
  }
  e.staging.blockFill = e.staging.eccSectorFill = 0;
  return true;
}

void enterDataPhase(PlayerEngine& e, uint32_t bytesTotal) {
  TransferState& t = e.transferState();
  ProcessState& p = e.process();
  const uint32_t block = e.staging.blockSize;
  const uint32_t eccPerSector = e.LinkKind == kLinkUsb ? 64u : 6u;
  t.usbCommandPhase = false;
  // ECC bytes are added per 512-byte sector: a 16384-byte block has 32 sectors, making packets of
  // 18432 bytes over USB and 16576 on other links.
  t.usbPacketSize = block + (p.eccMode ? eccPerSector * (block / 512) : 0u);
  t.commandSequence = t.dataSequence = t.readSequence = 0;
  p.bytesSent = 0;
  p.sendStartTick = e.clock().nowMs();
  p.bytesTotal = bytesTotal;
}

}  // namespace plyrlink
