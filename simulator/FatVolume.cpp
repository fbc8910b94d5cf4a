/*
 * Carries out the volume's operations on paths, directories and files on top of FatCore and
 * FatDirectory. A call splits its path, loads one directory after another from the root, finds the
 * entry and then works on a freshly loaded copy of its directory. Calls that change an open volume
 * pass their outcome, good or bad, through the core's settle, while the const queries return their
 * status directly. Deleting removes the directory entry before the clusters are freed, and making
 * a directory fills its cluster before the parent refers to it. Files are read and written through
 * State objects that are set up here and handed to the reader or writer.
 */
#include "FatVolume.h"

#include <algorithm>
#include <cstring>

#include "FatCore.h"
#include "FatDirectory.h"
#include "FatFileState.h"
#include "FatNames.h"

namespace plyrsim {
namespace {

// "~999999" has seven characters, which leaves room for one character of the base.
constexpr uint32_t kMaxNumericTail = 999999;

// Each byte as the character of the same number (bytes above 0x7F are not negative numbers).
std::u16string widen(std::string_view text) {
  std::u16string wide;
  for (const char c : text) wide.push_back(static_cast<unsigned char>(c));
  return wide;
}

// Accepts both kinds of slash and drops empty pieces: "/MUSIC//A\" gives MUSIC and A, and an empty
// path gives no parts, which means the root. The parts are views into path and must not outlive
// its text.
std::vector<std::string_view> pathComponents(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Walks the first count parts down from the root, so a caller can stop one short to get the
// parent. On failure out may hold a directory on the way and must not be used.
FatStatus resolveParts(const FatCore& core, const std::vector<std::string_view>& parts,
                       size_t count, FatDirectory& out) {
  FatStatus status = FatDirectory::load(core, 0, out);
  for (size_t i = 0; i < count && status == FatStatus::Ok; ++i) {
    const EntrySet* set = out.find(parts[i]);
    if (set == nullptr) return FatStatus::NotFound;
    if (!set->info.isDirectory()) return FatStatus::NotADirectory;
    // Copied now because set points into out, which is replaced below.
    const uint32_t cluster = set->info.firstCluster;
    // Only ".." may lead to the root (cluster 0); any other directory has a cluster of its own.
    if (cluster == 0 && set->info.shortName != "..") return FatStatus::Corrupt;
    FatDirectory next;
    status = FatDirectory::load(core, cluster, next);
    out = std::move(next);
  }
  return status;
}

FatStatus resolveDirectory(const FatCore& core, std::string_view path, FatDirectory& out) {
  const auto parts = pathComponents(path);
  return resolveParts(core, parts, parts.size(), out);
}

// The directory at path and its entry named name (its short or its long name).
template <typename Name>
FatStatus resolveEntry(const FatCore& core, std::string_view path, Name name,
                       FatDirectory& directory, const EntrySet*& entry) {
  // entry points into directory, which is why the caller supplies both: it has to keep directory
  // alive and unchanged for as long as it uses entry. When the name is not found, entry is null.
  const FatStatus status = resolveDirectory(core, path, directory);
  if (status != FatStatus::Ok) return status;
  entry = directory.find(name);
  return entry == nullptr ? FatStatus::NotFound : FatStatus::Ok;
}

// What the directory at path says of its entry named name.
template <typename Name>
FatStatus findInfo(const FatCore& core, std::string_view path, Name name, FatEntryInfo& out) {
  FatDirectory directory;
  const EntrySet* set = nullptr;
  const FatStatus status = resolveEntry(core, path, name, directory, set);
  // The information is copied because the directory it comes from ends with this call. On failure
  // out keeps its old value.
  if (status == FatStatus::Ok) out = set->info;
  return status;
}

// Tries the plain name only when it says the same as the long one, then ~1, ~2 and so on until one
// is not taken. "My Song.mp3" becomes MYSONG~1.MP3, or MYSONG~2.MP3 when the first is in use. When
// every number is taken the result is DirectoryFull.
FatStatus uniqueShortName(const FatDirectory& directory, std::u16string_view longName,
                          std::string& out) {
  const ShortNameBasis basis = shortNameBasis(longName);
  const std::string plain = joinShortName(basis.base, basis.extension);
  if (!basis.needsTail && !directory.nameTaken(plain, u"", nullptr)) {
    out = plain;
    return FatStatus::Ok;
  }
  for (uint32_t n = 1; n <= kMaxNumericTail; ++n) {
    const std::string candidate = withNumericTail(basis, n);
    if (!directory.nameTaken(candidate, u"", nullptr)) {
      out = candidate;
      return FatStatus::Ok;
    }
  }
  return FatStatus::DirectoryFull;
}

// The long-name entries (when the long name says more than the short one) and the short entry.
std::vector<RawEntry> entrySetFor(const RawEntry& shortEntry, std::u16string_view longName) {
  std::vector<RawEntry> entries;
  // The comparison minds case: "README.TXT" needs its short entry alone, while "Readme.txt" gets a
  // long-name entry to keep its small letters.
  if (!longName.empty() && longName != widen(shortNameText(shortEntry.data()))) {
    entries = buildLongNameEntries(longName, longNameChecksum(shortEntry.data()));
  }
  // The short entry goes last because the long-name entries must lie directly before the one whose
  // checksum they carry.
  entries.push_back(shortEntry);
  return entries;
}

FatStatus placeNewEntries(FatCore& core, FatDirectory& directory,
                          const std::vector<RawEntry>& entries, size_t& shortSlot) {
  size_t slot = 0;
  // The empty range 0, 0 names no slots to be reused; rename passes the old entry's slots here.
  FatStatus status = directory.findRoom(core, entries.size(), 0, 0, slot);
  if (status == FatStatus::Ok) status = directory.placeEntries(core, slot, entries);
  // The short entry is the last of the run: three entries from slot 5 put it in slot 7. The value
  // means something only when the status is Ok.
  shortSlot = slot + entries.size() - 1;
  return status;
}

// Builds the fields for "." and ".." directly, since parseShortName refuses both.
ShortName dotName(size_t dots) {
  ShortName name;
  name.fill(' ');
  std::fill_n(name.begin(), dots, '.');
  return name;
}

}  // namespace

const char* describe(FatStatus status) {
  switch (status) {
    case FatStatus::Ok:
      return "done";
    case FatStatus::NotFound:
      return "no such file or directory";
    case FatStatus::NameExists:
      return "the name is already used";
    case FatStatus::DirectoryFull:
      return "the directory is full";
    case FatStatus::VolumeFull:
      return "the volume is full";
    case FatStatus::InvalidName:
      return "the name is not valid";
    case FatStatus::NotADirectory:
      return "not a directory";
    case FatStatus::IsADirectory:
      return "is a directory";
    case FatStatus::NotEmpty:
      return "the directory is not empty";
    case FatStatus::InvalidArgument:
      return "invalid argument";
    case FatStatus::Unusable:
      return "the volume is not formatted";
    case FatStatus::Corrupt:
      return "the volume is damaged";
    case FatStatus::IoError:
      return "the image cannot be read or written";
  }
  // Reached only by a value that is none of the named statuses.
  return "unknown";
}

// Seven bits of years since 1980, four of month and five of day: 15 March 2024 gives 44 << 9 | 3
// << 5 | 15 = 0x586F. Values are masked, not checked, so the year 2108 wraps to 1980.
uint16_t fatDate(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) & 0x7F) << 9 | (month & 0x0F) << 5 | (day & 0x1F));
}

// Seconds are stored halved to fit five bits, so odd ones round down: 13:45:31 gives 13 << 11 | 45
// << 5 | 15 = 0x6DAF, which stands for 13:45:30.
uint16_t fatTime(int hour, int minute, int second) {
  return static_cast<uint16_t>((hour & 0x1F) << 11 | (minute & 0x3F) << 5 | (second / 2 & 0x1F));
}

// A long name comes out as UTF-8, but a short name is passed on byte for byte and may hold code
// page characters above 0x7F.
std::string FatEntryInfo::displayName() const {
  return longName.empty() ? shortName : utf16ToUtf8(longName);
}

// --- Creating and opening -------------------------------------------------------------------

FatVolume::FatVolume(std::unique_ptr<FatCore> core) : core_(std::move(core)) {}
// Defined where FatCore is a complete type, as unique_ptr needs that to delete it.
FatVolume::~FatVolume() = default;

std::unique_ptr<FatVolume> FatVolume::inMemory(const FatFormatOptions& options) {
  FatGeometry geometry;
  // Serves only to turn down bad options early; the geometry it yields is not used here.
  if (!planGeometry(options, geometry)) return nullptr;
  auto core = std::make_unique<FatCore>(makeMemoryImage(0), options);
  if (core->format(options) != FatStatus::Ok) return nullptr;
  return std::unique_ptr<FatVolume>(new FatVolume(std::move(core)));
}

std::unique_ptr<FatVolume> FatVolume::openImage(const std::string& path,
                                                const FatFormatOptions& options,
                                                std::string& error) {
  bool created = false;
  // When this gives null, the message in error comes from openFileImage.
  auto image = openFileImage(path, created, error);
  if (!image) return nullptr;
  auto core = std::make_unique<FatCore>(std::move(image), options);
  // Only a file that did not exist before is formatted here. An existing one is just mounted,
  // whatever the options say.
  if (created) {
    const FatStatus status = core->settle(core->format(options));
    if (status != FatStatus::Ok) {
      error = std::string("cannot format the new image ") + path + ": " + describe(status);
      return nullptr;
    }
  } else {
    core->mount();  // an unreadable image stays open, unusable until formatted
  }
  return std::unique_ptr<FatVolume>(new FatVolume(std::move(core)));
}

// --- The volume as a whole ------------------------------------------------------------------

bool FatVolume::usable() const { return core_->usable(); }

FatStatus FatVolume::format(const FatFormatOptions& options) {
  return core_->settle(core_->format(options));
}

FatStatus FatVolume::format() { return core_->settle(core_->format(core_->reformatOptions())); }

// This and the size queries below look at the geometry only when the volume is usable and
// otherwise answer 0.
int FatVolume::fatBits() const { return usable() ? core_->geometry().fatBits : 0; }

uint32_t FatVolume::clusterBytes() const { return usable() ? core_->geometry().clusterBytes() : 0; }

uint32_t FatVolume::clusterCount() const { return usable() ? core_->geometry().clusterCount : 0; }

// Counts the data clusters alone, without the boot sector, FATs and root, which makes it the upper
// bound for a file's size in openFile. The product is taken in 64 bits, since 65524 clusters of 64
// KiB do not fit 32.
uint64_t FatVolume::totalBytes() const { return uint64_t{clusterCount()} * clusterBytes(); }

uint64_t FatVolume::freeBytes() const {
  return usable() ? uint64_t{core_->freeClusters()} * clusterBytes() : 0;
}

uint64_t FatVolume::volumeBytes() const {
  // The whole volume as the boot sector states it, so more than totalBytes().
  return usable() ? uint64_t{core_->geometry().totalSectors} * kSectorBytes : 0;
}

uint16_t FatVolume::rootEntryCount() const {
  return usable() ? static_cast<uint16_t>(core_->geometry().rootEntries) : 0;
}

// Prefers the label entry in the root directory and turns to the boot sector's field only when
// there is none. A volume without a label and one that cannot be read both give an empty string.
std::string FatVolume::label() const {
  FatDirectory root;
  if (FatDirectory::load(*core_, 0, root) != FatStatus::Ok) return {};
  for (const EntrySet& set : root.entries()) {
    if (set.info.isVolumeLabel()) return set.info.shortName;
  }
  char field[11];
  if (!core_->read(kBootLabelOffset, reinterpret_cast<uint8_t*>(field), sizeof field)) return {};
  std::string text(field, sizeof field);
  // setLabel writes this text for a volume without a label, so it must not be reported as one.
  if (text == "NO NAME    ") return {};
  text.erase(text.find_last_not_of(std::string_view(" \0", 2)) + 1);
  return text;
}

// Keeps the label in two places, the root directory and the boot sector. The directory is changed
// first, and the boot sector only when that worked. Empty text removes the label.
FatStatus FatVolume::setLabel(std::string_view text) {
  ShortName field;
  if (!parseLabel(text, field)) return core_->settle(FatStatus::InvalidName);
  FatDirectory root;
  FatStatus status = FatDirectory::load(*core_, 0, root);
  if (status != FatStatus::Ok) return core_->settle(status);
  const auto& entries = root.entries();
  const auto existing = std::find_if(entries.begin(), entries.end(),
                                     [](const EntrySet& e) { return e.info.isVolumeLabel(); });
  if (text.empty()) {
    if (existing != entries.end()) {
      // Copied first because existing points into the directory that markDeleted is about to
      // change.
      const size_t slot = existing->shortSlot;
      status = root.markDeleted(*core_, slot, slot);
    }
    // parseLabel made this field all blanks; the boot sector gets the text that label() reads as
    // none.
    std::memcpy(field.data(), "NO NAME    ", 11);
  } else {
    const RawEntry entry = makeShortEntry(field, kFatAttrVolumeLabel, 0, 0, 0, 0);
    if (existing != entries.end()) {
      // An existing label is written over in its own slot, so changing it needs no free slot even
      // in a full root.
      status = root.writeSlots(*core_, existing->shortSlot, entry.data(), 1);
    } else {
      size_t slot = 0;
      status = placeNewEntries(*core_, root, {entry}, slot);
    }
  }
  if (status != FatStatus::Ok) return core_->settle(status);
  const bool written = core_->write(kBootLabelOffset, field.data(), field.size());
  return core_->settle(written ? FatStatus::Ok : FatStatus::IoError);
}

// --- Directories ----------------------------------------------------------------------------

bool FatVolume::directoryExists(std::string_view path) const {
  FatDirectory directory;
  return resolveDirectory(*core_, path, directory) == FatStatus::Ok;
}

// Hands out the directory's 32-byte records as they are, up to endSlot: three slots give 96 bytes.
// out is emptied first, so a failure leaves nothing old in it.
FatStatus FatVolume::rawEntries(std::string_view path, std::vector<uint8_t>& out) const {
  out.clear();
  FatDirectory directory;
  const FatStatus status = resolveDirectory(*core_, path, directory);
  if (status != FatStatus::Ok) return status;
  out.assign(directory.bytes().begin(),
             directory.bytes().begin() + static_cast<std::ptrdiff_t>(directory.endSlot() * 32));
  return FatStatus::Ok;
}

FatStatus FatVolume::list(std::string_view path, std::vector<FatEntryInfo>& out) const {
  out.clear();
  FatDirectory directory;
  const FatStatus status = resolveDirectory(*core_, path, directory);
  if (status != FatStatus::Ok) return status;
  // Passes on every entry set unfiltered, so a caller may also meet the volume label and the "."
  // and ".." entries.
  for (const EntrySet& set : directory.entries()) out.push_back(set.info);
  return FatStatus::Ok;
}

// Checks the names first, then takes a cluster, fills it and only at the end enters it in the
// parent. Failures before the allocation have nothing to undo; later ones give the cluster back.
FatStatus FatVolume::makeDirectory(std::string_view parent, std::u16string_view longName,
                                   uint16_t date, uint16_t time, std::string* shortNameOut) {
  if (!validLongName(longName)) return core_->settle(FatStatus::InvalidName);
  FatDirectory directory;
  FatStatus status = resolveDirectory(*core_, parent, directory);
  if (status != FatStatus::Ok) return core_->settle(status);
  // Only the long name is checked here, as uniqueShortName looks for a short name that is not
  // taken.
  if (directory.find(longName) != nullptr) return core_->settle(FatStatus::NameExists);
  std::string shortText;
  status = uniqueShortName(directory, longName, shortText);
  if (status != FatStatus::Ok) return core_->settle(status);
  ShortName name;
  if (!parseShortName(shortText, name)) return core_->settle(FatStatus::InvalidName);

  std::vector<uint32_t> clusters;
  status = core_->allocate(1, 0, clusters);
  if (status != FatStatus::Ok) return core_->settle(status);
  const uint32_t cluster = clusters.front();
  const RawEntry self = makeShortEntry(dotName(1), kFatAttrDirectory, date, time, cluster, 0);
  // ".." records the parent's first cluster, which is 0 for the root. That is the one case in
  // which resolveParts accepts cluster 0.
  const RawEntry up =
      makeShortEntry(dotName(2), kFatAttrDirectory, date, time, directory.firstCluster(), 0);
  // A reused cluster may hold old file data, which would read as directory entries. In a zeroed
  // one the first unused slot begins with 0, the mark for the end of a directory.
  status = core_->zeroCluster(cluster);
  const uint64_t at = core_->geometry().clusterOffset(cluster);
  if (status == FatStatus::Ok &&
      !(core_->write(at, self.data(), 32) && core_->write(at + 32, up.data(), 32))) {
    status = FatStatus::IoError;
  }
  if (status == FatStatus::Ok) {
    const RawEntry entry = makeShortEntry(name, kFatAttrDirectory, date, time, cluster, 0);
    size_t slot = 0;
    status = placeNewEntries(*core_, directory, entrySetFor(entry, longName), slot);
  }
  if (status != FatStatus::Ok) {
    // The status returned is that of the step that failed, not that of this cleanup.
    core_->freeChain(cluster);
    return core_->settle(status);
  }
  // Written on success only, so a caller's string stays as it was when the call fails.
  if (shortNameOut != nullptr) *shortNameOut = shortText;
  return core_->settle(FatStatus::Ok);
}

// Removes an empty directory. The root cannot be removed, as its path has no parts, and neither
// can "." or "..".
FatStatus FatVolume::removeDirectory(std::string_view path) {
  const auto parts = pathComponents(path);
  if (parts.empty()) return core_->settle(FatStatus::InvalidArgument);
  FatDirectory parent;
  // Stops one part early to get the parent, whose entry for the last part is the one to delete.
  FatStatus status = resolveParts(*core_, parts, parts.size() - 1, parent);
  if (status != FatStatus::Ok) return core_->settle(status);
  const EntrySet* set = parent.find(parts.back());
  if (set == nullptr) return core_->settle(FatStatus::NotFound);
  if (!set->info.isDirectory()) return core_->settle(FatStatus::NotADirectory);
  if (set->isDotEntry()) return core_->settle(FatStatus::InvalidArgument);
  // These three are copied because set points into parent, which markDeleted changes.
  const uint32_t cluster = set->info.firstCluster;
  const size_t first = set->firstSlot;
  const size_t last = set->shortSlot;
  FatDirectory victim;
  status = FatDirectory::load(*core_, cluster, victim);
  if (status != FatStatus::Ok) return core_->settle(status);
  // "." and ".." do not count as content; the first other entry ends the attempt before anything
  // has changed.
  for (const EntrySet& entry : victim.entries()) {
    if (!entry.isDotEntry()) return core_->settle(FatStatus::NotEmpty);
  }
  status = parent.markDeleted(*core_, first, last);
  // The chain is freed only once the entry is gone. In the other order, a failure could leave an
  // entry that refers to free clusters.
  return core_->settle(status == FatStatus::Ok ? core_->freeChain(cluster) : status);
}

// --- Files ----------------------------------------------------------------------------------

FatStatus FatVolume::find(std::string_view path, std::string_view name, FatEntryInfo& out) const {
  return findInfo(*core_, path, name, out);
}

FatStatus FatVolume::find(std::string_view path, std::u16string_view name,
                          FatEntryInfo& out) const {
  return findInfo(*core_, path, name, out);
}

// Enters an empty file with first cluster 0 and size 0, then gives out a State that starts without
// data. An existing name is refused, never replaced.
FatStatus FatVolume::createFile(std::string_view path, std::string_view shortName,
                                std::u16string_view longName, uint16_t date, uint16_t time,
                                FatFileWriter& out) {
  // Closing comes before the directory is loaded, so whatever closing the previous file changes is
  // already in the copy used below.
  out.close();
  ShortName name;
  if (!parseShortName(shortName, name)) return core_->settle(FatStatus::InvalidName);
  if (!longName.empty() && !validLongName(longName)) return core_->settle(FatStatus::InvalidName);
  FatDirectory directory;
  FatStatus status = resolveDirectory(*core_, path, directory);
  if (status != FatStatus::Ok) return core_->settle(status);
  // The short name is compared in its stored form, so "a.txt" is looked up as A.TXT.
  if (directory.nameTaken(shortNameText(name.data()), longName, nullptr)) {
    return core_->settle(FatStatus::NameExists);
  }
  const RawEntry entry = makeShortEntry(name, kFatAttrArchive, date, time, 0, 0);
  size_t slot = 0;
  status = placeNewEntries(*core_, directory, entrySetFor(entry, longName), slot);
  if (status != FatStatus::Ok) return core_->settle(status);
  // The constructor takes a hold on the core before settle runs below, and the State gives it back
  // when the file is done with. It keeps a plain pointer to the core, so the writer must be closed
  // before this volume is destroyed.
  auto state = std::make_unique<FatFileWriter::State>(*core_);
  state->directoryCluster = directory.firstCluster();
  state->slot = slot;
  // Remembers where the short entry lies in the image, along with its slot, its name and the
  // cluster of its directory.
  state->entryOffset = directory.slotOffset(*core_, slot);
  state->name = name;
  out.state_ = std::move(state);
  return core_->settle(FatStatus::Ok);
}

// Opens an existing file so that writing goes on at its end. The chain is first brought to the
// length the size calls for, so that lastCluster really is the cluster holding the last byte.
FatStatus FatVolume::appendFile(std::string_view path, std::string_view name, FatFileWriter& out) {
  out.close();
  FatDirectory directory;
  const EntrySet* set = nullptr;
  FatStatus status = resolveEntry(*core_, path, name, directory, set);
  if (status != FatStatus::Ok) return core_->settle(status);
  if (set->info.isDirectory()) return core_->settle(FatStatus::IsADirectory);
  if (set->info.isVolumeLabel() || set->isDotEntry())
    return core_->settle(FatStatus::InvalidArgument);
  std::vector<uint32_t> clusters;
  status = core_->chain(set->info.firstCluster, clusters);
  if (status != FatStatus::Ok) return core_->settle(status);
  const uint32_t clusterBytes = core_->geometry().clusterBytes();
  // Rounds up to whole clusters: 20000 bytes in 16 KiB clusters need 2, an empty file 0. The sum
  // is taken in 64 bits because a size near 4 GiB would wrap around in 32.
  const size_t needed = (uint64_t{set->info.size} + clusterBytes - 1) / clusterBytes;
  // A chain too short for the recorded size means damage; it would also make the indexing by
  // needed - 1 below run past the end.
  if (clusters.size() < needed) return core_->settle(FatStatus::Corrupt);

  // The hold begins before spare clusters are given back. If a step below fails, state is
  // destroyed on return and its destructor ends the hold.
  auto state = std::make_unique<FatFileWriter::State>(*core_);
  state->directoryCluster = directory.firstCluster();
  state->slot = set->shortSlot;
  state->entryOffset = directory.slotOffset(*core_, set->shortSlot);
  std::memcpy(state->name.data(), directory.slot(set->shortSlot), state->name.size());
  state->size = set->info.size;
  // Clusters past the size would be written over: give them back first.
  if (needed == 0 && !clusters.empty()) {
    // The entry's first cluster, at byte 26, is set to 0 before the chain is freed, so the entry
    // does not point at clusters that may be given to another file.
    RawEntry entry;
    std::memcpy(entry.data(), directory.slot(set->shortSlot), entry.size());
    putLe16(&entry[26], 0);
    status = directory.writeSlots(*core_, set->shortSlot, entry.data(), 1);
    if (status == FatStatus::Ok) status = core_->freeChain(clusters.front());
  } else if (clusters.size() > needed) {
    // Keeps the clusters the data needs: with three in the chain and two needed, it is cut after
    // clusters[1].
    status = core_->truncateAfter(clusters[needed - 1]);
  }
  if (status != FatStatus::Ok) return core_->settle(status);
  state->firstCluster = needed == 0 ? 0 : clusters.front();
  state->lastCluster = needed == 0 ? 0 : clusters[needed - 1];
  out.state_ = std::move(state);
  return core_->settle(FatStatus::Ok);
}

FatStatus FatVolume::openFile(std::string_view path, std::string_view name,
                              FatFileReader& out) const {
  // Reset first, so a failed open leaves a reader without a file instead of the previous one.
  out = FatFileReader();
  FatEntryInfo info;
  const FatStatus status = find(path, name, info);
  if (status != FatStatus::Ok) return status;
  if (info.isDirectory()) return FatStatus::IsADirectory;
  if (info.isVolumeLabel()) return FatStatus::InvalidArgument;
  // A size beyond the data area or a first cluster outside it can only come from damage; with
  // the size bounded, even a looping chain ends.
  if (info.size > totalBytes()) return FatStatus::Corrupt;
  // An empty file has no use for a first cluster, so that field is checked only when there is data
  // to read.
  if (info.size > 0 && !core_->isDataCluster(info.firstCluster)) return FatStatus::Corrupt;
  // Position and cluster start at 0, which means the first cluster has not been looked up yet. As
  // with the writer, the core pointer is valid only as long as this volume exists.
  auto state = std::make_unique<FatFileReader::State>();
  state->core = core_.get();
  state->generation = core_->generation();
  state->firstCluster = info.firstCluster;
  state->size = info.size;
  out.state_ = std::move(state);
  return FatStatus::Ok;
}

// Deletes the long-name entries together with the short one, from firstSlot to shortSlot, and then
// frees the data. Directories are refused, since removeDirectory has to check first that they are
// empty.
FatStatus FatVolume::deleteFile(std::string_view path, std::string_view name) {
  FatDirectory directory;
  const EntrySet* set = nullptr;
  FatStatus status = resolveEntry(*core_, path, name, directory, set);
  if (status != FatStatus::Ok) return core_->settle(status);
  if (set->info.isDirectory()) return core_->settle(FatStatus::IsADirectory);
  const uint32_t cluster = set->info.firstCluster;
  status = directory.markDeleted(*core_, set->firstSlot, set->shortSlot);
  // An empty file has first cluster 0 and so no chain to free.
  if (status != FatStatus::Ok || cluster == 0) return core_->settle(status);
  return core_->settle(core_->freeChain(cluster));
}

// Gives an entry new names within its directory; its data is not moved. Directories can be renamed
// too, as the ".." entries below them refer to a cluster and not to a name.
FatStatus FatVolume::rename(std::string_view path, std::string_view name,
                            std::string_view newShortName, std::u16string_view newLongName) {
  ShortName newName;
  if (!parseShortName(newShortName, newName)) return core_->settle(FatStatus::InvalidName);
  if (!newLongName.empty() && !validLongName(newLongName))
    return core_->settle(FatStatus::InvalidName);
  FatDirectory directory;
  const EntrySet* set = nullptr;
  FatStatus status = resolveEntry(*core_, path, name, directory, set);
  if (status != FatStatus::Ok) return core_->settle(status);
  if (set->isDotEntry()) return core_->settle(FatStatus::InvalidArgument);
  if (directory.nameTaken(shortNameText(newName.data()), newLongName, set)) {
    return core_->settle(FatStatus::NameExists);
  }
  // Taken before the directory changes, because set points into it.
  const size_t oldFirst = set->firstSlot;
  const size_t oldLast = set->shortSlot;
  RawEntry entry;
  std::memcpy(entry.data(), directory.slot(oldLast), entry.size());
  // Replaces only the 11 name bytes; attributes, times, first cluster and size are carried over
  // from the old entry.
  std::copy(newName.begin(), newName.end(), entry.begin());
  // The long-name entries are built anew even if the long name stays the same, because their
  // checksum depends on the short name.
  const std::vector<RawEntry> entries = entrySetFor(entry, newLongName);
  // The old entries' slots count as free: a name of the same length stays where it was.
  size_t slot = 0;
  status = directory.findRoom(*core_, entries.size(), oldFirst, oldLast + 1, slot);
  if (status == FatStatus::Ok) status = directory.placeEntries(*core_, slot, entries);
  // Deletes the old slots that the new run does not cover. If slots 4 to 6 are replaced by two
  // entries at 4, only slot 6 is deleted here.
  for (size_t i = oldFirst; i <= oldLast && status == FatStatus::Ok; ++i) {
    if (i < slot || i >= slot + entries.size()) status = directory.markDeleted(*core_, i, i);
  }
  return core_->settle(status);
}

// Changes the order in which the directory lists its entries. position counts among the other
// entry sets, without the one that moves.
FatStatus FatVolume::moveEntry(std::string_view path, std::string_view name, size_t position) {
  FatDirectory directory;
  const EntrySet* moving = nullptr;
  const FatStatus status = resolveEntry(*core_, path, name, directory, moving);
  if (status != FatStatus::Ok) return core_->settle(status);
  if (moving->isDotEntry()) return core_->settle(FatStatus::InvalidArgument);
  std::vector<const EntrySet*> order;
  for (const EntrySet& set : directory.entries()) {
    if (&set != moving) order.push_back(&set);
  }
  size_t leadingDots = 0;
  while (leadingDots < order.size() && order[leadingDots]->isDotEntry()) ++leadingDots;
  // Keeps "." and ".." in front and limits a position that is too large to the end. With ".",
  // "..", A and B as the others, position 0 becomes 2, before A, and 9 becomes 4, after B.
  const size_t at = std::clamp(position, leadingDots, order.size());
  order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), moving);
  std::vector<uint8_t> slots;
  for (const EntrySet* set : order) {
    // Copies whole runs, so long-name entries travel with their short entry, while slots that
    // belong to no set are left out. The copy is complete before rewrite changes the directory
    // these bytes come from.
    slots.insert(slots.end(), directory.slot(set->firstSlot), directory.slot(set->shortSlot) + 32);
  }
  return core_->settle(directory.rewrite(*core_, slots));
}

// Proposes a short name without reserving it: until an entry is made with it, another call for the
// same long name gives the same answer.
FatStatus FatVolume::makeShortName(std::string_view path, std::u16string_view longName,
                                   std::string& out) const {
  if (!validLongName(longName)) return FatStatus::InvalidName;
  FatDirectory directory;
  const FatStatus status = resolveDirectory(*core_, path, directory);
  if (status != FatStatus::Ok) return status;
  return uniqueShortName(directory, longName, out);
}

}  // namespace plyrsim
