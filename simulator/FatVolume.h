#pragma once
// The player's memories as FAT12/FAT16 volumes: the internal flash memory and the SmartMedia
// card each hold one. The volume lives in memory (tests) or in an image file that outside tools
// (fsck.fat, mtools) can read at any time: every change has reached the file when a call returns,
// except that a file being written appears only when its writer closes. A change is written in
// place through a redo journal (FatImage.h), so a crash never leaves half a change behind once
// the player has opened the folder again; a change the file cannot take (a full file system)
// fails with IoError and is undone.
//
// Paths name directories: "" or "\" is the root, "\MUSIC\LIVE" a sub-directory. Each component
// matches an entry's short name ("LIVE", "A_VERY~1") or its long name, ASCII letters compared
// without regard to case; a long name is compared in its UTF-8 form. A leading backslash is
// optional, and empty components (doubled or trailing backslashes) are ignored.
//
// A file name given as 8-bit text (std::string_view) matches the same way: short or long name.
// Short names are given and reported as text, "NAME.EXT" or "README" (no dot without extension).
//
// Everything read from the volume is untrusted: a damaged image makes calls fail with
// FatStatus::Corrupt (or the volume unusable), never crash, and cluster chains are walked a
// bounded number of steps.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plyrsim {

enum class FatStatus {
  Ok,
  NotFound,         // no such file or directory (or a path component is missing)
  NameExists,       // the short or the long name is already used in the directory
  DirectoryFull,    // no room for the entries in the directory (the fixed root is full)
  VolumeFull,       // no free cluster left for the data
  InvalidName,      // not a valid 8.3 short name, or a long name with characters FAT forbids
  NotADirectory,    // a path component is a file
  IsADirectory,     // a file operation was given a directory
  NotEmpty,         // the directory still holds entries
  InvalidArgument,  // e.g. moving "." or "..", a format size out of range, a writer not open
  Unusable,         // the volume holds no readable FAT file system (format it)
  Corrupt,          // a damaged structure was met (bad cluster number, chain loop, ...)
  IoError,          // the image file could not be read or written
};

// A short English phrase for logs and test messages.
const char* describe(FatStatus status);

inline constexpr size_t kFatEntryBytes = 32;
inline constexpr uint8_t kFatAttrReadOnly = 0x01;
inline constexpr uint8_t kFatAttrHidden = 0x02;
inline constexpr uint8_t kFatAttrSystem = 0x04;
inline constexpr uint8_t kFatAttrVolumeLabel = 0x08;
inline constexpr uint8_t kFatAttrDirectory = 0x10;
inline constexpr uint8_t kFatAttrArchive = 0x20;
inline constexpr uint8_t kFatAttrLongName = 0x0F;

// FAT date and time words: date bits 15-9 year - 1980, 8-5 month, 4-0 day; time bits 15-11 hour,
// 10-5 minute, 4-0 seconds / 2.
uint16_t fatDate(int year, int month, int day);
uint16_t fatTime(int hour, int minute, int second);

struct FatFormatOptions {
  uint64_t volumeBytes =
      16u << 20;               // whole volume, a multiple of 512 (rounded down); 1 MiB - 2 GiB
  std::string label;           // volume label, at most 11 characters; empty: no label
  uint16_t rootEntries = 512;  // fixed root directory size, rounded up to a multiple of 16
  // Sectors per cluster (power of two, 1-128). 0 picks the player's usual size: 16 (8 KiB) up to
  // 8 MiB, 32 (16 KiB) above, doubled while the volume would have more clusters than FAT16 allows.
  uint8_t sectorsPerCluster = 0;
  uint32_t serialNumber = 0x20030517;
};

// One file, directory or volume label of a directory, decoded.
struct FatEntryInfo {
  std::string shortName;    // "NAME.EXT", "README", "." or ".."; a label as its 11 bytes trimmed
  std::u16string longName;  // the VFAT long name; empty when the entry has none
  uint8_t attribute = 0;
  uint16_t date = 0;  // last-write date word
  uint16_t time = 0;  // last-write time word
  uint32_t size = 0;
  uint32_t firstCluster = 0;

  bool isDirectory() const { return (attribute & kFatAttrDirectory) != 0; }
  bool isVolumeLabel() const { return (attribute & kFatAttrVolumeLabel) != 0; }
  // The long name in UTF-8 when there is one, else the short name.
  std::string displayName() const;
};

// UTF-16 to UTF-8 and back (unpaired surrogates become U+FFFD; bad UTF-8 bytes too).
std::string utf16ToUtf8(std::u16string_view text);
std::u16string utf8ToUtf16(std::string_view text);

class FatCore;  // the volume's internals (FatCore.h), shared by the volume, readers and writers

// Reads one file's data in pieces. Obtained from FatVolume::openFile; the volume must outlive it.
class FatFileReader {
 public:
  FatFileReader();
  ~FatFileReader();
  FatFileReader(FatFileReader&&) noexcept;
  FatFileReader& operator=(FatFileReader&&) noexcept;

  bool isOpen() const;
  uint32_t size() const;
  uint32_t position() const;
  // Moves to a byte offset (at most size()). False when not open or the chain is damaged.
  bool seek(uint32_t offset);
  // Copies up to length bytes from the current position and advances; returns the count copied,
  // 0 at the end. A damaged cluster chain ends the data early and sets status() to Corrupt.
  size_t read(uint8_t* buffer, size_t length);
  FatStatus status() const;

  struct State;  // the open file's internals (FatFileState.h)

 private:
  friend class FatVolume;
  std::unique_ptr<State> state_;
};

// Writes one file's data as it arrives, allocating clusters as it goes. After every call the
// volume is consistent: the entry's size always matches the data written, so a writer dropped
// part-way leaves a shorter, valid file. An image file receives the file (and its entry) only
// when the writer closes or discards it: until then the writer holds back the image's commits.
// Obtained from FatVolume::createFile or appendFile; the volume must outlive it. While a writer
// is open its entry may move in the directory (reorder; rename once data was written): the writer
// finds it again.
class FatFileWriter {
 public:
  FatFileWriter();
  ~FatFileWriter();  // same as close()
  FatFileWriter(FatFileWriter&&) noexcept;
  FatFileWriter& operator=(FatFileWriter&&) noexcept;

  bool isOpen() const;
  // Bytes in the file so far (for appendFile: including what was there before).
  uint32_t size() const;
  // Appends all of data or nothing: VolumeFull when the clusters it needs are not free,
  // InvalidArgument past 4 GiB - 1 or when not open, NotFound when the entry was deleted meanwhile.
  FatStatus write(const uint8_t* data, size_t length);
  // Ends the writing; the file stays as written. IoError when the image file could not take it:
  // the volume is then as it was before the writer was opened.
  FatStatus close();
  // Ends the writing and removes the file with all its clusters (an abandoned upload).
  FatStatus discard();

  struct State;  // the open file's internals (FatFileState.h)

 private:
  friend class FatVolume;
  std::unique_ptr<State> state_;
};

class FatVolume {
 public:
  // A volume in memory, formatted with options (only the clusters written use memory).
  // Null when the options are out of range.
  static std::unique_ptr<FatVolume> inMemory(const FatFormatOptions& options);
  // A volume in the image file at path: created and formatted with options when the file does not
  // exist, loaded as it stands when it does (options.volumeBytes is then ignored: the file's size
  // counts). A file that holds no readable FAT volume gives an unusable volume (usable() false)
  // until format(). Null with a message in error when the file cannot be created or opened.
  static std::unique_ptr<FatVolume> openImage(const std::string& path,
                                              const FatFormatOptions& options, std::string& error);
  ~FatVolume();
  FatVolume(const FatVolume&) = delete;
  FatVolume& operator=(const FatVolume&) = delete;

  // --- The volume as a whole --------------------------------------------------------------

  bool usable() const;
  // A fresh, empty file system of options.volumeBytes bytes (for an image file: the file is
  // resized to it). Every open reader and writer of this volume stops working.
  FatStatus format(const FatFormatOptions& options);
  // Formats again with the size, root entries and cluster size the volume has now (or was created
  // with, when unusable), keeping no label. This is what the player's format command does.
  FatStatus format();
  int fatBits() const;              // 12 or 16; 0 when unusable
  uint32_t clusterBytes() const;    // 0 when unusable
  uint32_t clusterCount() const;    // data clusters
  uint64_t totalBytes() const;      // data area: clusterCount() * clusterBytes()
  uint64_t freeBytes() const;       // free clusters * clusterBytes()
  uint64_t volumeBytes() const;     // the whole volume, boot sector to last sector
  uint16_t rootEntryCount() const;  // slots of the fixed root directory
  // The label as the root's label entry holds it (falling back to the boot sector), trimmed;
  // empty when there is none.
  std::string label() const;
  // Writes the label into the root's label entry (making one, DirectoryFull when the root has no
  // free slot) and into the boot sector. Up to 11 characters, upper-cased; characters FAT forbids
  // give InvalidName. An empty label removes the entry and sets the boot sector's to "NO NAME".
  FatStatus setLabel(std::string_view label);

  // --- Directories ------------------------------------------------------------------------

  bool directoryExists(std::string_view path) const;
  // The raw 32-byte entries of a directory in directory order, long-name, deleted and label
  // entries included, up to (not including) the first end marker (first byte 0x00) or the end of
  // the directory. out holds 32 * n bytes. This is what the player sends in a listing.
  FatStatus rawEntries(std::string_view path, std::vector<uint8_t>& out) const;
  // The live entries of a directory, decoded (label, "." and ".." included; deleted entries and
  // long-name entries folded into their short entry).
  FatStatus list(std::string_view path, std::vector<FatEntryInfo>& out) const;
  // Makes a sub-directory of parent named by its long name; the short name is made from it
  // ("My Music" -> "MYMUSI~1", "LIVE" -> "LIVE" without long-name entries) and given back in
  // shortNameOut when not null. The new directory holds "." and ".." with date and time.
  FatStatus makeDirectory(std::string_view parent, std::u16string_view longName, uint16_t date,
                          uint16_t time, std::string* shortNameOut = nullptr);
  // Removes the directory at path (its last component names it). NotEmpty unless it holds only
  // ".", ".." and deleted entries; InvalidArgument for the root.
  FatStatus removeDirectory(std::string_view path);

  // --- Files (and entries in general) -----------------------------------------------------

  // Finds a file or directory of the directory at path by short or long name.
  FatStatus find(std::string_view path, std::string_view name, FatEntryInfo& out) const;
  FatStatus find(std::string_view path, std::u16string_view name, FatEntryInfo& out) const;
  // Creates an empty file and opens it for writing. shortName is 8.3 text as the host sends it
  // ("A_VERY~1.MP3"; letters are upper-cased); longName may be empty. Long-name entries are
  // written only when longName differs from shortName. NameExists when either name matches a
  // short or long name of the directory; DirectoryFull when the directory has no room for the
  // entries; VolumeFull when a sub-directory would have to grow and no cluster is free.
  FatStatus createFile(std::string_view path, std::string_view shortName,
                       std::u16string_view longName, uint16_t date, uint16_t time,
                       FatFileWriter& out);
  // Opens an existing file for writing at its end (a resumed upload).
  FatStatus appendFile(std::string_view path, std::string_view name, FatFileWriter& out);
  FatStatus openFile(std::string_view path, std::string_view name, FatFileReader& out) const;
  // Removes a file: its entries are marked deleted (0xE5) and its clusters freed. IsADirectory
  // for a directory.
  FatStatus deleteFile(std::string_view path, std::string_view name);
  // Gives a file or directory a new short name and long name (empty: none), keeping its data,
  // attribute, date and time. NameExists when another entry uses either name; DirectoryFull when
  // the longer name's entries find no room.
  FatStatus rename(std::string_view path, std::string_view name, std::string_view newShortName,
                   std::u16string_view newLongName);
  // Moves an entry (with its long-name entries) so that it becomes the position-th (from 0) live
  // entry of the directory, counting as the listing does (label, ".", ".." included); a position
  // past the end puts it last. "." and ".." stay first in a sub-directory, so positions below 2
  // there mean "right after ..". The directory is compacted: deleted entries disappear.
  FatStatus moveEntry(std::string_view path, std::string_view name, size_t position);
  // The short name a new entry with this long name would get in the directory at path: upper-cased,
  // characters FAT forbids in short names replaced by '_', blanks and extra dots dropped, and a
  // "~N" tail (N from 1 up, "BASE~1.EXT", "BAS~10.EXT") when it had to be shortened or changed or
  // is taken.
  FatStatus makeShortName(std::string_view path, std::u16string_view longName,
                          std::string& out) const;

 private:
  explicit FatVolume(std::unique_ptr<FatCore> core);
  std::unique_ptr<FatCore> core_;
};

}  // namespace plyrsim
