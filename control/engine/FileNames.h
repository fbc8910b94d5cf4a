#pragma once
// Rules for the names of files and directories on the player. Names are bytes of the player code
// page; in a double-byte code page no rule here splits a character.

#include <cstddef>
#include <string>
#include <string_view>

#include "FileList.h"

namespace plyrlink {

// Every single-byte character becomes upper case (accented letters too, where the player code
// page has their capitals); double-byte characters stay as they are.
void UpperCaseSingleBytes(std::string& text);

// The text from the last '.' of name to its end, '.' included, upper-cased; empty without '.'.
std::string GetExtension(std::string_view name);

// 0 when a and b name the same file, -1 when a sorts first, 1 otherwise. Both are compared
// without outer blanks and with single-byte characters upper-cased; with mpSmEquivalent a name
// whose third- and second-last characters are "MP" counts as its "SM" form (MP3 and SM3).
int CompareNames(std::string_view a, std::string_view b, bool mpSmEquivalent);

// False for a name the player would store under an 8.3 name its listing never gives back, judged
// by its part after the last backslash: an empty one, or one whose first byte is 0x00 (the end of
// the directory), 0x05 (read back as 0xE5) or 0xFF (an entry the listing skips). A first byte
// 0xE5 is fine: the player stores it as 0x05.
bool listableShortName(std::string_view shortName);

// At most n bytes of text, one less when byte n-1 would begin a double-byte character.
std::size_t doubleByteSafeLength(std::string_view text, std::size_t n);

// A long name of at most max bytes that no entry of list has: the leaf of name after its last
// backslash when it fits and is free, else its base cut short, " (k)" and its extension.
std::string uniqueName(std::string_view name, int max, const FileList& list, bool mpSmEquivalent);

// True when path has fewer than two backslashes: what it names lies in the root directory.
bool IsTopLevelPath(std::string_view path);

// The 8.3 form of the directory that holds the last element of path ("\MUSIC\SONG.MP3" gives
// "\MUSIC", "SONG.MP3" gives "\").
std::string shortDirectoryPath(std::string_view path);

}  // namespace plyrlink
