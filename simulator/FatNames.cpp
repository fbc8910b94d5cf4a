/*
 * Converts names between text and their directory form, and makes up short names for long ones. A
 * long name goes through shortNameBasis, then withNumericTail when it needs a tail, and
 * parseShortName turns the text into the 11-byte field. The checksum of that field ties the
 * entries from buildLongNameEntries to their short entry, and longNameBefore checks the same tie
 * when it reads them back. Only ASCII letters change case here; other characters stay as they are.
 */
#include "FatNames.h"

#include <algorithm>
#include <cstring>

#include "FatLayout.h"
#include "FatVolume.h"

namespace plyrsim {
namespace {

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char16_t upperAscii16(char16_t c) { return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c; }

// Characters a short name may hold: upper-case letters, digits, some punctuation, and any byte of
// the player's code page above 0x7F.
bool shortNameChar(uint8_t c) {
  if (c >= 0x80) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the terminating zero of its string, so a zero byte has to be ruled out
  // separately.
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

bool longNameForbidden(char16_t c) {
  return c < 0x20 || c == u'"' || c == u'*' || c == u'/' || c == u':' || c == u'<' || c == u'>' ||
         c == u'?' || c == u'\\' || c == u'|';
}

// Where each of the 13 characters sits in a long-name entry.
constexpr size_t kCharOffsets[kLongNameChars] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// The first byte of a long-name entry holds its ordinal in the low five bits, plus this flag on
// the entry with the end of the name. The longest name, 255 units, takes 20 entries.
constexpr uint8_t kLastFlag = 0x40;
constexpr uint8_t kOrdinalMask = 0x1F;
constexpr size_t kMaxLongNameEntries = (kMaxLongName + kLongNameChars - 1) / kLongNameChars;

}  // namespace

// Splits at the first dot and pads both halves with blanks: "a.txt" becomes "A", seven blanks and
// "TXT". A second dot or an empty base is refused, so "." and ".." do not pass. After a failure
// out may be partly filled.
bool parseShortName(std::string_view text, ShortName& out) {
  const size_t dot = text.find('.');
  std::string_view base = text.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
  if (extension.find('.') != std::string_view::npos) return false;
  out.fill(' ');
  for (size_t i = 0; i < base.size(); ++i) {
    const auto c = static_cast<uint8_t>(upperAscii(base[i]));
    if (!shortNameChar(c)) return false;
    out[i] = c;
  }
  for (size_t i = 0; i < extension.size(); ++i) {
    const auto c = static_cast<uint8_t>(upperAscii(extension[i]));
    if (!shortNameChar(c)) return false;
    out[8 + i] = c;
  }
  if (out[0] == 0xE5) out[0] = 0x05;  // 0xE5 in the first byte would mean "deleted"
  return true;
}

std::string shortNameText(const uint8_t* field) {
  std::string base(reinterpret_cast<const char*>(field), 8);
  std::string extension(reinterpret_cast<const char*>(field + 8), 3);
  if (!base.empty() && static_cast<uint8_t>(base[0]) == 0x05) base[0] = static_cast<char>(0xE5);
  // The view is given its length because it contains a zero byte. For an all-blank base, npos + 1
  // is 0 and the whole string goes.
  base.erase(base.find_last_not_of(std::string_view(" \0", 2)) + 1);
  extension.resize(std::min({extension.find(' '), extension.find('\0'), extension.size()}));
  return extension.empty() ? base : base + "." + extension;
}

// Unlike a short name, a label may contain blanks, though not at its start, and has no dot. Empty
// text succeeds and gives eleven blanks.
bool parseLabel(std::string_view text, ShortName& out) {
  if (text.size() > 11 || (!text.empty() && text[0] == ' ')) return false;
  out.fill(' ');
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<uint8_t>(upperAscii(text[i]));
    if (c != ' ' && !shortNameChar(c)) return false;
    out[i] = c;
  }
  return true;
}

uint8_t longNameChecksum(const uint8_t* field) {
  uint8_t sum = 0;
  for (int i = 0; i < 11; ++i) {
    // Rotates the sum right by one bit, then adds the next byte modulo 256: a sum of 0x01 and the
    // byte 0x41 give 0x80 + 0x41 = 0xC1.
    sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + field[i]);
  }
  return sum;
}

bool validLongName(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxLongName) return false;
  if (std::any_of(name.begin(), name.end(), longNameForbidden)) return false;
  // At least one other character is required, which keeps "." and ".." from being used as long
  // names.
  return name.find_first_not_of(u". ") != std::u16string_view::npos;
}

std::vector<RawEntry> buildLongNameEntries(std::u16string_view name, uint8_t checksum) {
  const size_t count = (name.size() + kLongNameChars - 1) / kLongNameChars;
  std::vector<RawEntry> entries;
  // Counts down so that the end of the name comes first. A name of 14 units takes two entries: the
  // first, marked 0x42, holds the last unit, a zero and eleven 0xFFFF; the second holds units 1 to
  // 13.
  for (size_t ordinal = count; ordinal >= 1; --ordinal) {
    RawEntry e{};
    e[0] = static_cast<uint8_t>(ordinal | (ordinal == count ? kLastFlag : 0));
    e[11] = 0x0F;
    e[13] = checksum;
    for (size_t k = 0; k < kLongNameChars; ++k) {
      const size_t at = (ordinal - 1) * kLongNameChars + k;
      // The name, one 0x0000 after it when there is room, then 0xFFFF padding.
      const uint16_t unit = at < name.size() ? name[at] : at == name.size() ? 0x0000 : 0xFFFF;
      e[kCharOffsets[k]] = static_cast<uint8_t>(unit);
      e[kCharOffsets[k] + 1] = static_cast<uint8_t>(unit >> 8);
    }
    entries.push_back(e);
  }
  return entries;
}

std::u16string longNameBefore(const uint8_t* entries, size_t shortIndex, size_t& count) {
  count = 0;
  const uint8_t checksum = longNameChecksum(entries + shortIndex * 32);
  std::u16string name;
  // Walks back from the short entry, where ordinal 1 lies directly before it. The bound on
  // shortIndex keeps the walk from leaving the start of the directory.
  for (size_t ordinal = 1; ordinal <= kMaxLongNameEntries && ordinal <= shortIndex; ++ordinal) {
    const uint8_t* e = entries + (shortIndex - ordinal) * 32;
    if (e[11] != 0x0F || e[13] != checksum) return {};
    // Bits outside the flag and the ordinal also disqualify an entry, which catches deleted ones,
    // since 0xE5 has such bits set.
    if ((e[0] & ~(kLastFlag | kOrdinalMask)) != 0 || (e[0] & kOrdinalMask) != ordinal) return {};
    bool ended = false;
    for (size_t offset : kCharOffsets) {
      const auto unit = static_cast<char16_t>(getLe16(e + offset));
      if (unit == 0) ended = true;
      if (!ended) name.push_back(unit);
    }
    // Only here does count become nonzero, so a run without its flagged entry counts as no long
    // name at all.
    if (e[0] & kLastFlag) {
      count = ordinal;
      return name;
    }
    if (ended) return {};  // the name ended before the entry that should end it
  }
  return {};
}

ShortNameBasis shortNameBasis(std::u16string_view longName) {
  ShortNameBasis basis;
  bool lossy = false;
  // Leading dots are skipped so that ".profile" yields the base PROFILE and not an empty base with
  // an extension.
  const size_t start = longName.find_first_not_of(u". ");
  std::u16string_view body = start == std::u16string_view::npos ? u"" : longName.substr(start);
  const size_t lastDot = body.rfind(u'.');
  auto convert = [&lossy](std::u16string_view part, std::string& out) {
    for (char16_t unit : part) {
      if (unit == u' ' || unit == u'.') continue;  // dropped, not replaced
      const char16_t upper = upperAscii16(unit);
      // The range is tested before narrowing to a byte; otherwise U+0141 would turn into 0x41 and
      // pass as 'A'.
      if (upper < 0x80 && shortNameChar(static_cast<uint8_t>(upper))) {
        out.push_back(static_cast<char>(upper));
      } else {
        out.push_back('_');
        lossy = true;
      }
    }
  };
  convert(body.substr(0, lastDot), basis.base);
  if (lastDot != std::u16string_view::npos) convert(body.substr(lastDot + 1), basis.extension);
  bool truncated = basis.base.size() > 8 || basis.extension.size() > 3;
  basis.base.resize(std::min<size_t>(basis.base.size(), 8));
  basis.extension.resize(std::min<size_t>(basis.extension.size(), 3));
  if (basis.base.empty()) {
    basis.base = "_";
    lossy = true;
  }
  std::u16string upperLong(longName);
  std::transform(upperLong.begin(), upperLong.end(), upperLong.begin(), upperAscii16);
  const std::string joined = joinShortName(basis.base, basis.extension);
  // "readme.txt" matches README.TXT and needs no tail, whereas "My Song.mp3" gives MYSONG.MP3,
  // which lacks the blank, and so needs one.
  const bool same = upperLong == std::u16string(joined.begin(), joined.end());
  basis.needsTail = lossy || truncated || !same;
  return basis;
}

std::string withNumericTail(const ShortNameBasis& basis, uint32_t n) {
  const std::string tail = "~" + std::to_string(n);
  // The tail takes its room from the base: LONGNAME with 12 becomes LONGN~12.
  const size_t keep = std::min(basis.base.size(), tail.size() < 8 ? 8 - tail.size() : 0);
  return joinShortName(basis.base.substr(0, keep) + tail, basis.extension);
}

std::string joinShortName(const std::string& base, const std::string& extension) {
  return extension.empty() ? base : base + "." + extension;
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return upperAscii(x) == upperAscii(y);
         });
}

bool sameNameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char16_t x, char16_t y) { return upperAscii16(x) == upperAscii16(y); });
}

}  // namespace plyrsim
