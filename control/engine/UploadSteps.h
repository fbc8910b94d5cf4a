#pragma once
// Steps an upload and a stream share: the title image, the room left in the root directory, and
// the block size with the staging buffers.

#include <cstdint>
#include <string>
#include <vector>

#include "FatTime.h"

namespace plyrlink {

class PlayerEngine;
class TitleImage;

// Blocks staged before they are sent.
inline constexpr uint32_t kStagedBlocks = 7;
// The player's answer to an announcement of a size other than the one it holds part of.
inline constexpr char kSizeDiffersText[] =
    "The size is different with the size of the previous open.";
// Announcements carry their length in one byte.
inline constexpr size_t kLargestAnnouncement = 255;

// The part of text after the last of separators (all of it when there is none).
std::string afterLast(const std::string& text, const char* separators);

// The title image of a file on players that show one: drawn into image from text with the
// file's 8.3 name in its header. The bytes it adds to the file (8192 on a card below 8 MiB,
// else 16384), 0 when the file gets none.
uint32_t drawTitleImage(PlayerEngine& e, TitleImage& image, int memory,
                        const std::string& shortName, const std::string& text);

// The new form of a file announcement: the 8.3 name, and in the long form the long name the
// player will show, unique in the memory's listing.
struct FileAnnouncement {
  int memory = 2;
  uint8_t formByte = 0x20;  // uploads always send 0x20; streams 0x00 in the short form
  FatDateTime stamp;
  uint32_t size = 0;
  std::string shortName;
  bool longForm = false;
  std::string target;          // the name on the player the long name is made from
  bool voiceStripped = false;  // the long name then ends in "SC4"
};

// The announcement's frame; longNameBytes gets the length of its UTF-16 long name. Reports 88
// and gives an empty frame when it would not fit the player's one length byte.
std::vector<uint8_t> buildFileAnnouncement(PlayerEngine& e, const FileAnnouncement& a,
                                           size_t& longNameBytes);

// Whether the directory entries of a new file still fit: needChars name characters at the root
// of most players, longNameChars on players that change directories. Reports 127 when not.
bool rootDirectoryHasRoom(PlayerEngine& e, int memory, const std::string& shortName,
                          const std::string& target, int32_t needChars, int32_t longNameChars);

// The staging's block size from the player's exponent and its buffers of blocks blocks; reports
// 29 when the size is beyond any player's or the memory cannot be had.
bool setUpSendBlocks(PlayerEngine& e, uint8_t exponent, uint32_t blocks);

// The link in its data phase for bytesTotal bytes: packets of a block (with the ECC of its
// sectors in ECC mode), counters from zero, the clock started.
void enterDataPhase(PlayerEngine& e, uint32_t bytesTotal);

}  // namespace plyrlink
