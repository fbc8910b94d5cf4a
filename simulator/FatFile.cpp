/*
 * Streams file contents out of and into a volume, through readers and writers that stop once the
 * volume's generation changes. A reader keeps its position and current cluster together and
 * follows the FAT across cluster boundaries, with seek() finding the cluster when none is known. A
 * writer appends: each write() locates the directory entry anew, extends the chain, stores the
 * data and updates the entry last. close() ends the writer's hold on commits, and discard()
 * removes the entry and its clusters first.
 */
#include <algorithm>
#include <cstring>

#include "FatDirectory.h"
#include "FatFileState.h"

namespace plyrsim {

// --- Reader ---------------------------------------------------------------------------------

FatFileReader::FatFileReader() = default;
FatFileReader::~FatFileReader() = default;
FatFileReader::FatFileReader(FatFileReader&&) noexcept = default;
FatFileReader& FatFileReader::operator=(FatFileReader&&) noexcept = default;

bool FatFileReader::isOpen() const {
  // usable() alone is not enough: after a format the core is usable again, but the clusters
  // remembered here belong to the old volume.
  return state_ && state_->core->usable() && state_->core->generation() == state_->generation;
}

uint32_t FatFileReader::size() const { return state_ ? state_->size : 0; }
uint32_t FatFileReader::position() const { return state_ ? state_->position : 0; }
FatStatus FatFileReader::status() const {
  if (!state_) return FatStatus::InvalidArgument;
  return isOpen() ? state_->status : FatStatus::Unusable;
}

bool FatFileReader::seek(uint32_t offset) {
  if (!isOpen() || offset > state_->size) return false;
  State& s = *state_;
  const uint32_t clusterBytes = s.core->geometry().clusterBytes();
  // A file that fills its clusters has none at its end: 4096 bytes in 2048-byte clusters take two,
  // and offset 4096 would need a third. Cluster 0 stands for "not looked up".
  if (offset == s.size) {  // at the end: no cluster to look up
    s.position = offset;
    s.cluster = 0;
    return true;
  }
  // Walk the chain to the cluster holding offset; the walk is bounded by the file size.
  uint32_t cluster = s.firstCluster;
  // Offset 5000 with 2048-byte clusters takes two steps from the first cluster.
  for (uint32_t i = 0; i < offset / clusterBytes && s.core->isDataCluster(cluster); ++i) {
    cluster = s.core->fatEntry(cluster);
  }
  if (!s.core->isDataCluster(cluster)) {
    // This status stays, so read() returns 0 from now on. The position is left as it was.
    s.status = FatStatus::Corrupt;
    return false;
  }
  s.position = offset;
  s.cluster = cluster;
  return true;
}

// May return fewer bytes than asked for, at the end of the file or after an error; status() tells
// the two apart.
size_t FatFileReader::read(uint8_t* buffer, size_t length) {
  if (!isOpen() || state_->status != FatStatus::Ok) return 0;
  State& s = *state_;
  const FatCore& core = *s.core;
  const uint32_t clusterBytes = core.geometry().clusterBytes();
  size_t copied = 0;
  while (copied < length && s.position < s.size) {
    if (s.cluster == 0 && !seek(s.position)) break;
    const uint32_t within = s.position % clusterBytes;
    // A piece stops at the end of the request, of the cluster or of the file, whichever comes
    // first. Reading 100 bytes from position 2000 with 2048-byte clusters takes 48, then 52 from
    // the next cluster.
    const size_t piece =
        std::min({length - copied, size_t{clusterBytes - within}, size_t{s.size - s.position}});
    if (!core.read(core.geometry().clusterOffset(s.cluster) + within, buffer + copied, piece)) {
      s.status = FatStatus::IoError;
      break;
    }
    copied += piece;
    s.position += static_cast<uint32_t>(piece);
    // The link is followed only while bytes remain, since the last cluster of a file has no next
    // one.
    if (within + piece == clusterBytes && s.position < s.size) {
      const uint32_t next = core.fatEntry(s.cluster);
      if (!core.isDataCluster(next)) {
        s.status = FatStatus::Corrupt;  // the chain ends before the size says
        break;
      }
      s.cluster = next;
    }
  }
  return copied;
}

// --- Writer ---------------------------------------------------------------------------------

namespace {

// Finds the writer's short entry again: where it was last seen, or anywhere in its directory
// (after a reorder or rename moved it). Once the file has data its first cluster identifies it,
// before that its short name. Fills entry with its 32 bytes.
FatStatus locate(FatFileWriter::State& s, RawEntry& entry) {
  auto matches = [&s](const uint8_t* e) {
    if (e[0] == 0xE5 || e[11] == kFatAttrLongName || (e[11] & kFatAttrDirectory) != 0) return false;
    // Empty files all have first cluster 0, so there the name has to decide.
    if (getLe16(e + 26) != s.firstCluster) return false;
    return s.firstCluster != 0 || std::equal(s.name.begin(), s.name.end(), e);
  };
  // The remembered place is tried first, which spares loading the whole directory on each write.
  if (s.core->read(s.entryOffset, entry.data(), entry.size()) && matches(entry.data())) {
    return FatStatus::Ok;
  }
  FatDirectory directory;
  const FatStatus status = FatDirectory::load(*s.core, s.directoryCluster, directory);
  if (status != FatStatus::Ok) return status;
  for (const EntrySet& set : directory.entries()) {
    if (!matches(directory.slot(set.shortSlot))) continue;
    // Remembered for the next call, and needed by write() and discard(), which use the offset and
    // the slot after locate() returns.
    s.slot = set.shortSlot;
    s.entryOffset = directory.slotOffset(*s.core, set.shortSlot);
    std::memcpy(entry.data(), directory.slot(set.shortSlot), entry.size());
    return FatStatus::Ok;
  }
  return FatStatus::NotFound;
}

}  // namespace

FatFileWriter::FatFileWriter() = default;
FatFileWriter::~FatFileWriter() = default;
FatFileWriter::FatFileWriter(FatFileWriter&&) noexcept = default;
FatFileWriter& FatFileWriter::operator=(FatFileWriter&&) noexcept = default;

bool FatFileWriter::isOpen() const {
  return state_ && state_->core->usable() && state_->core->generation() == state_->generation;
}

uint32_t FatFileWriter::size() const { return state_ ? state_->size : 0; }

FatStatus FatFileWriter::close() {
  if (!state_) return FatStatus::Ok;
  // The hold ends while the state still exists. A second close() finds no state and returns Ok.
  const FatStatus status = state_->endHold();
  state_.reset();
  return status;
}

FatStatus FatFileWriter::write(const uint8_t* data, size_t length) {
  if (!isOpen()) return FatStatus::InvalidArgument;
  State& s = *state_;
  // The directory entry stores the size in 32 bits; subtracting keeps the check itself from
  // overflowing.
  if (length > UINT32_MAX - s.size) return FatStatus::InvalidArgument;
  if (length == 0) return FatStatus::Ok;
  RawEntry entry;
  // Read afresh each time, so that writing the entry back below keeps a name changed since the
  // last write.
  FatStatus status = locate(s, entry);
  if (status != FatStatus::Ok) {
    // Without its entry the file cannot go on, and a hold left open would keep blocking commits.
    // close() also destroys what s refers to, so s must not be used after it.
    close();
    return status;
  }
  FatCore& core = *s.core;
  const uint32_t clusterBytes = core.geometry().clusterBytes();
  const uint64_t newSize = uint64_t{s.size} + length;
  // Both round up to whole clusters. Appending 2000 bytes to 3000 with 2048-byte clusters goes
  // from 2 clusters to 3: 1096 bytes fill the second from byte 952 on, and 904 go to the new one.
  const uint64_t have = (uint64_t{s.size} + clusterBytes - 1) / clusterBytes;
  const uint64_t need = (newSize + clusterBytes - 1) / clusterBytes;
  std::vector<uint32_t> targets;  // the clusters the new bytes go to, in order
  // A partly filled last cluster takes the first bytes; when the size is a whole number of
  // clusters, the data starts in a new one.
  if (s.size % clusterBytes != 0) targets.push_back(s.lastCluster);
  if (need > have) {
    std::vector<uint32_t> added;
    status = core.allocate(static_cast<uint32_t>(need - have), s.lastCluster, added);
    if (status != FatStatus::Ok) return status;
    if (s.firstCluster == 0) s.firstCluster = added.front();
    s.lastCluster = added.back();
    targets.insert(targets.end(), added.begin(), added.end());
  }
  uint32_t within = s.size % clusterBytes;
  size_t done = 0;
  for (uint32_t cluster : targets) {
    const size_t piece = std::min<size_t>(length - done, clusterBytes - within);
    if (!core.write(core.geometry().clusterOffset(cluster) + within, data + done, piece)) {
      return FatStatus::IoError;
    }
    done += piece;
    // Only the first target can start in the middle of a cluster.
    within = 0;
  }
  s.size = static_cast<uint32_t>(newSize);
  // The entry last, so that it never claims bytes the chain does not hold.
  putLe16(&entry[26], static_cast<uint16_t>(s.firstCluster));
  putLe32(&entry[28], s.size);
  return core.write(s.entryOffset, entry.data(), entry.size()) ? FatStatus::Ok : FatStatus::IoError;
}

FatStatus FatFileWriter::discard() {
  if (!isOpen()) return FatStatus::InvalidArgument;
  State& s = *state_;
  RawEntry entry;
  FatStatus status = locate(s, entry);
  if (status == FatStatus::Ok) {
    FatDirectory directory;
    status = FatDirectory::load(*s.core, s.directoryCluster, directory);
    const auto& entries = directory.entries();
    // The set is looked up by its short slot to learn where its long-name slots begin, so that
    // they are deleted with it.
    const auto set = std::find_if(entries.begin(), entries.end(),
                                  [&s](const EntrySet& e) { return e.shortSlot == s.slot; });
    if (status == FatStatus::Ok && set != entries.end()) {
      const size_t first = set->firstSlot;
      // The entry goes before its clusters are freed, so no live entry points at a freed chain.
      status = directory.markDeleted(*s.core, first, s.slot);
      if (status == FatStatus::Ok && s.firstCluster != 0)
        status = s.core->freeChain(s.firstCluster);
    }
  }
  // Runs even after a failure, so that the hold is ended in any case; the earlier error is the one
  // reported.
  const FatStatus closed = close();
  return status == FatStatus::Ok ? closed : status;
}

}  // namespace plyrsim
