/*
 * Compares, cuts and builds names as bytes of the player code page. CompareNames brings both names
 * to one comparable form before ordering them, and uniqueName relies on it to test each candidate
 * against the listing until one is free. Cuts go through doubleByteSafeLength, which walks from
 * the start of the text because a byte alone does not tell whether it begins a character or ends
 * one. shortDirectoryPath rebuilds a directory path one component at a time.
 */
#include "FileNames.h"

#include <algorithm>
#include <cstdio>

#include "TrimBlanks.h"
#include "platform/CodePageBytes.h"

namespace plyrlink {

namespace {

// First bytes of a directory entry's name that mean something else to the listing.
constexpr unsigned char kEscapedE5 = 0x05;
constexpr unsigned char kSkippedByListing = 0xFF;

// The name as the player compares it: no outer blanks, single bytes upper-cased, and on models
// that play both forms, "MP" before the last character taken as "SM".
std::string comparable(std::string_view name, bool mpSmEquivalent) {
  std::string text(name);
  TrimBlanks(text);
  UpperCaseSingleBytes(text);
  const size_t n = text.size();
  // This test needs the trimmed, upper-cased text: "song.mp3 " has become "SONG.MP3", so n is 8
  // and bytes 5 and 6 change it to "SONG.SM3".
  if (mpSmEquivalent && n >= 3 && text[n - 3] == 'M' && text[n - 2] == 'P') {
    text[n - 3] = 'S';
    text[n - 2] = 'M';
  }
  return text;
}

// Only long names are searched; an entry without a long name carries its short name there.
bool listed(const std::string& name, const FileList& list, bool mpSmEquivalent) {
  // count is kept apart from the vector's size, so it is clamped before it bounds an index.
  const int32_t count =
      std::clamp<int32_t>(list.count, 0, static_cast<int32_t>(list.entries.size()));
  for (int32_t i = 0; i < count; ++i) {
    if (CompareNames(list.entries[i].longName, name, mpSmEquivalent) == 0) return true;
  }
  return false;
}

int decimalDigits(int k) {
  int digits = 1;
  while (k >= 10) {
    k /= 10;
    ++digits;
  }
  return digits;
}

// A directory name of up to 8 bytes, blanks dropped, from text[i] up to the first '.' or '\'.
std::string shortNamePart(std::string_view text, size_t& i, const CodePageBytes& bytes) {
  std::string name;
  bool full = false;
  while (i < text.size() && text[i] != '.' && text[i] != '\\') {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A lead byte that ends the text counts as one byte, which keeps i from passing the end.
    const size_t width = bytes.isLeadByte(c) && i + 1 < text.size() ? 2 : 1;
    if (c != ' ' && !full) {
      if (name.size() + width <= 8) {
        name.append(text.substr(i, width));
      } else {
        // Once one character does not fit, later ones are dropped too, even a narrower one that
        // would; the loop runs on only to bring i to the delimiter.
        full = true;
      }
    }
    i += width;
  }
  return name;
}

}  // namespace

void UpperCaseSingleBytes(std::string& text) {
  const CodePageBytes& bytes = playerCodePageBytes();
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (bytes.isLeadByte(c)) {
      ++i;  // the byte after a lead byte belongs to the same character
    } else {
      text[i] = bytes.upper(c);
    }
  }
}

std::string GetExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string extension(name.substr(dot));
  UpperCaseSingleBytes(extension);
  return extension;
}

int CompareNames(std::string_view a, std::string_view b, bool mpSmEquivalent) {
  const std::string x = comparable(a, mpSmEquivalent);
  const std::string y = comparable(b, mpSmEquivalent);
  // Bytes are compared as unsigned so that those from 0x80 up sort after ASCII even where plain
  // char is signed.
  const bool less = std::lexicographical_compare(
      x.begin(), x.end(), y.begin(), y.end(),
      [](char p, char q) { return static_cast<unsigned char>(p) < static_cast<unsigned char>(q); });
  if (less) return -1;
  return x == y ? 0 : 1;
}

bool listableShortName(std::string_view shortName) {
  const size_t slash = shortName.rfind('\\');
  const std::string_view leaf =
      slash == std::string_view::npos ? shortName : shortName.substr(slash + 1);
  if (leaf.empty()) return false;
  // Without the cast a signed char of 0xFF would be -1 and never equal kSkippedByListing.
  const unsigned char first = static_cast<unsigned char>(leaf[0]);
  return first != 0x00 && first != kEscapedE5 && first != kSkippedByListing;
}

size_t doubleByteSafeLength(std::string_view text, size_t n) {
  const CodePageBytes& bytes = playerCodePageBytes();
  n = std::min(n, text.size());
  size_t i = 0;
  while (i < n) {
    if (bytes.isLeadByte(static_cast<unsigned char>(text[i]))) {
      // The second byte lies beyond n, so the cut falls before this character: two double-byte
      // characters with n = 3 give 2.
      if (i + 1 >= n) return i;
      i += 2;
    } else {
      ++i;
    }
  }
  return n;
}

std::string uniqueName(std::string_view name, int max, const FileList& list, bool mpSmEquivalent) {
  const size_t slash = name.rfind('\\');
  const std::string_view leaf = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const int len = static_cast<int>(leaf.size());
  const size_t dot = leaf.rfind('.');
  const int d = dot == std::string_view::npos ? len : static_cast<int>(dot);
  const std::string_view ext = leaf.substr(static_cast<size_t>(d));
  const size_t limit = static_cast<size_t>(std::max(max, 0));

  if (len <= max && !listed(std::string(leaf), list, mpSmEquivalent)) return std::string(leaf);

  // Each k gives a different text, so at most count + 1 candidates are needed.
  std::string out;
  const int32_t lastTry = std::max<int32_t>(list.count, 0) + 1;
  for (int k = 1; k <= lastTry; ++k) {
    const int g = decimalDigits(k) - 1;
    // The extension takes len - d bytes and " (k)" takes 4 + g, so the base gets what max leaves,
    // never more than d. "LONGSONG.MP3" with max 12 keeps 4 bytes for "LONG (1).MP3" and, at k =
    // 10, 3 bytes for "LON (10).MP3".
    const int wanted = std::max(0, std::min(d, d + max - len - 4 - g));
    const size_t kept = doubleByteSafeLength(leaf, static_cast<size_t>(wanted));
    // A double-byte character that would be cut is left out and the number padded with a 0.
    const bool padded = kept < static_cast<size_t>(wanted);
    char number[24];
    std::snprintf(number, sizeof number, padded ? " (0%d)" : " (%d)", k);
    out = std::string(leaf.substr(0, kept)) + number + std::string(ext);
    // Only an extension longer than max itself leaves the candidate too long.
    if (out.size() > limit) out.resize(doubleByteSafeLength(out, limit));
    if (!listed(out, list, mpSmEquivalent)) break;
  }
  return out;
}

bool IsTopLevelPath(std::string_view path) {
  return std::count(path.begin(), path.end(), '\\') < 2;
}

std::string shortDirectoryPath(std::string_view path) {
  const size_t lastSlash = path.rfind('\\');
  // Without a backslash, or with only a leading one, the last element lies in the root.
  if (lastSlash == std::string_view::npos || lastSlash == 0) return "\\";
  std::string dir(path.substr(0, lastSlash));
  TrimBlanks(dir);
  UpperCaseSingleBytes(dir);
  const CodePageBytes& bytes = playerCodePageBytes();
  std::string target;
  size_t i = 0;
  // Each pass turns one component into 8.3 form: "\Music Box\Live.Set\a.mp3" arrives here as
  // "\MUSIC BOX\LIVE.SET" and leaves as "\MUSICBOX\LIVE.SET".
  while (i < dir.size()) {
    while (i < dir.size() && dir[i] == '\\') ++i;
    if (i >= dir.size()) break;
    // The '.' is added before it is known whether an extension follows, and is taken off again
    // below when nothing came after it.
    std::string component = shortNamePart(dir, i, bytes) + ".";
    while (i < dir.size() && dir[i] != '.' && dir[i] != '\\') ++i;
    if (i < dir.size() && dir[i] == '.') {
      ++i;
      while (i < dir.size() && dir[i] != '\\') {
        const size_t width =
            bytes.isLeadByte(static_cast<unsigned char>(dir[i])) && i + 1 < dir.size() ? 2 : 1;
        if (component.size() + width > 12) break;
        component.append(dir, i, width);
        i += width;
      }
    }
    if (component.back() == '.') component.pop_back();
    target += "\\" + component;
    while (i < dir.size() && dir[i] != '\\') ++i;
  }
  return target.empty() ? "\\" : target;
}

}  // namespace plyrlink
