// Rebuilding a stored listing from the FAT directory entries the player sent.

#include <algorithm>
#include <new>
#include <vector>

#include "PlayerEngine.h"
#include "link/ByteOrder.h"
#include "platform/CodePage.h"

namespace plyrlink {

namespace {
constexpr size_t kSpaceFields = 8;
constexpr size_t kEntrySize = 32;
constexpr uint8_t kLongNameAttribute = 0x0F;
constexpr uint8_t kFirstOfSet = 0x40;
constexpr size_t kCharsPerLongEntry = 13;
constexpr size_t kMaxLongNameBytes = 127;
constexpr int32_t kGrowthStep = 128;
// A name whose first byte is 0xE5 is stored with 0x05 there, as 0xE5 marks a deleted entry.
constexpr uint8_t kEscapedE5 = 0x05;
constexpr uint8_t kDeleted = 0xE5;
// Where the 13 characters of a long-name entry sit.
constexpr size_t kLongNameOffsets[kCharsPerLongEntry] = {1,  3,  5,  7,  9,  14, 16,
                                                         18, 20, 22, 24, 28, 30};

bool isLongNameEntry(const uint8_t* entry) { return entry[11] == kLongNameAttribute; }

bool isSkipped(const uint8_t* entry) {
  return isLongNameEntry(entry) || entry[0] == 0x00 || entry[0] == kDeleted || entry[0] == 0xFF;
}

// The number of entries of the long-name set that starts at entry j, or 0 when the set is not
// whole: its entries must count down to 1 and a short entry must follow them.
size_t usableLongNameSet(const uint8_t* entries, size_t n, size_t j) {
  const uint8_t* first = entries + j * kEntrySize;
  if (!isLongNameEntry(first) || !(first[0] & kFirstOfSet)) return 0;
  const size_t m = first[0] & 0x0F;
  if (m == 0 || j + m >= n) return 0;
  for (size_t i = 1; i < m; ++i) {
    const uint8_t* e = entries + (j + i) * kEntrySize;
    if (!isLongNameEntry(e) || (e[0] & kFirstOfSet) || (e[0] & 0x0F) != m - i) return 0;
  }
  return isLongNameEntry(entries + (j + m) * kEntrySize) ? 0 : m;
}

// The UTF-16 characters of a set, first part first, up to the first 0x0000.
std::u16string gatherLongName(const uint8_t* entries, size_t j, size_t m) {
  std::u16string name;
  for (size_t i = m; i-- > 0;) {
    const uint8_t* e = entries + (j + i) * kEntrySize;
    for (size_t offset : kLongNameOffsets) {
      const char16_t c = static_cast<char16_t>(getLe16(e + offset));
      if (c == 0) return name;
      name.push_back(c);
    }
  }
  return name;
}

bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The long name in the player code page, cut on a character boundary so that it fits the
// long-name field.
std::string convertLongName(std::u16string_view name, const std::string& codePage) {
  std::string converted = fromUtf16(name, codePage);
  if (converted.size() <= kMaxLongNameBytes) return converted;
  // Prefix lengths that end on a whole character (a surrogate pair is one character).
  std::vector<size_t> ends;
  for (size_t i = 1; i < name.size(); ++i) {
    if (!isLowSurrogate(name[i])) ends.push_back(i);
  }
  // The longest of them that fits; longer prefixes never convert to fewer bytes.
  converted.clear();
  size_t low = 0, high = ends.size();
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    std::string candidate = fromUtf16(name.substr(0, ends[mid]), codePage);
    if (candidate.size() <= kMaxLongNameBytes) {
      converted = std::move(candidate);
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return converted;
}

// The 8.3 name as text: the name field without trailing blanks, then '.' and the extension
// field up to its first blank when there is one.
std::string shortNameOf(const FileEntry& e) {
  std::string name(e.name.begin(), e.name.end());
  name.resize(std::min(name.find('\0'), name.size()));
  name.erase(name.find_last_not_of(' ') + 1);
  std::string extension(e.extension.begin(), e.extension.end());
  extension.resize(std::min(extension.find_first_of(std::string(" \0", 2)), extension.size()));
  return extension.empty() ? name : name + "." + extension;
}

bool grow(FileList& list, int32_t capacity) {
  try {
    list.entries.resize(static_cast<size_t>(capacity));
  } catch (const std::bad_alloc&) {
    return false;
  }
  list.capacity = capacity;
  return true;
}
}  // namespace

void PlayerEngine::ParseFileList(FileList& list, const uint8_t* data, uint32_t length) {
  if (length < kSpaceFields) {
    list.count = 0;
    return;
  }
  list.totalSpace = getBe32(data);
  list.freeSpace = getBe32(data + 4);
  const uint32_t reserved = traits().reservedBytes;
  if (reserved != 0) list.freeSpace = list.freeSpace > reserved ? list.freeSpace - reserved : 0;

  const size_t n = (length - kSpaceFields) / kEntrySize;
  list.count = 0;
  const int32_t needed = static_cast<int32_t>(n);
  if ((needed >= list.capacity || list.entries.size() < static_cast<size_t>(list.capacity)) &&
      !grow(list, std::max(needed + kGrowthStep, list.capacity))) {
    return;
  }
  if (n == 0) return;

  const uint8_t* entries = data + kSpaceFields;
  const bool sizeBigEndian = traits().listingSizeBigEndian;
  const bool dropsBookmark = traits().dropsBookmark;
  const std::string codePage = playerCodePage();
  int32_t k = 0;
  for (size_t j = 0; j < n; ++j) {
    std::string longName;
    bool hasLongName = false;
    if (const size_t m = usableLongNameSet(entries, n, j)) {
      longName = convertLongName(gatherLongName(entries, j, m), codePage);
      hasLongName = !longName.empty();
      j += m;
    }
    const uint8_t* raw = entries + j * kEntrySize;
    if (isSkipped(raw)) continue;

    FileEntry& e = list.entries[static_cast<size_t>(k)];
    std::copy(raw, raw + 8, e.name.begin());
    if (e.name[0] == kEscapedE5) e.name[0] = kDeleted;
    std::copy(raw + 8, raw + 11, e.extension.begin());
    e.attribute = raw[11];
    e.time = getLe16(raw + 22);
    e.date = getLe16(raw + 24);
    e.size = sizeBigEndian ? getBe32(raw + 28) : getLe32(raw + 28);
    e.shortName = shortNameOf(e);
    e.longName = hasLongName ? std::move(longName) : e.shortName;
    if (dropsBookmark && e.shortName == "BOOKMARK.DAT") continue;
    ++k;
  }
  list.count = k;
}

}  // namespace plyrlink
