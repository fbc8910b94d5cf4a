/*
 * Keeps a fixed table of folders to delete should the process end without running destructors. add
 * fills a slot and publishes it, remove withdraws it, and removeAllNow deletes what the published
 * slots name. The atomic state of each slot is the only guard: its other fields count only while
 * it is kReady. Names sit in static arrays and descriptors are opened by add, so the deletion
 * needs no allocation and no lock.
 */
#include "PartFolderCleanup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace plyr {

namespace {
constexpr int kSlots = 8;
// Includes the closing null, so a name has at most 255 bytes.
constexpr size_t kNameBytes = 256;

// A slot goes from kFree through kFilling to kReady, and back through kFilling to kFree. kFilling
// marks fields in change, which removeAllNow passes over.
enum SlotState : int { kFree, kFilling, kReady };

struct Slot {
  std::atomic<int> state{kFree};
  int parent = -1;
  int folder = -1;  // a description of its own, so reading it moves no one else's offset
  char name[kNameBytes] = {};
};

Slot slots[kSlots];

// The layout the kernel gives getdents64 entries in.
struct KernelDirent {
  uint64_t inode;
  int64_t offset;
  unsigned short length;
  unsigned char type;
  // Only the start of the name; the real one runs on within the record, whose size is length.
  char name[1];
};

bool dotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Unlinks what the folder holds (the received file; a conversion's file), one level deep, with
// system calls only.
void emptyFolder(int folder) {
  alignas(KernelDirent) char buffer[4096];
  // Removing entries while reading a directory can make the reading miss some, so it starts over
  // until a pass removes nothing. The bound of four keeps the handler from looping without end.
  for (int pass = 0; pass < 4; ++pass) {
    if (::lseek(folder, 0, SEEK_SET) != 0) return;
    bool removed = false;
    long got;
    while ((got = ::syscall(SYS_getdents64, folder, buffer, sizeof buffer)) > 0) {
      for (long at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const KernelDirent*>(buffer + at);
        // Advanced before the continue below, which would otherwise repeat the same record
        // forever.
        at += entry->length;
        if (dotOrDotDot(entry->name)) continue;
        // The plain call removes files and fails on a directory; the second removes a directory
        // only if it is empty.
        if (::unlinkat(folder, entry->name, 0) == 0 ||
            ::unlinkat(folder, entry->name, AT_REMOVEDIR) == 0)
          removed = true;
      }
    }
    if (!removed) return;
  }
}

void removeSlot(Slot& slot) {
  emptyFolder(slot.folder);
  // Only the folder itself: its name may lead somewhere else by now.
  struct stat own {
  }, named{};
  if (::fstat(slot.folder, &own) == 0 &&
      ::fstatat(slot.parent, slot.name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      own.st_dev == named.st_dev && own.st_ino == named.st_ino)
    ::unlinkat(slot.parent, slot.name, AT_REMOVEDIR);
}
}  // namespace

int PartFolderCleanup::add(int parentDescriptor, int folderDescriptor, const char* name) {
  if (std::strlen(name) >= kNameBytes) return -1;
  for (int i = 0; i < kSlots; ++i) {
    // Set anew for each slot, because a failed exchange overwrites it with the state it found.
    int expected = kFree;
    if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    Slot& slot = slots[i];
    slot.parent = ::fcntl(parentDescriptor, F_DUPFD_CLOEXEC, 0);
    slot.folder = ::openat(folderDescriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (slot.parent < 0 || slot.folder < 0) {
      if (slot.parent >= 0) ::close(slot.parent);
      if (slot.folder >= 0) ::close(slot.folder);
      slot.state.store(kFree);
      return -1;
    }
    std::strcpy(slot.name, name);
    // Stored last, so a handler that interrupts add finds either no slot or a complete one.
    slot.state.store(kReady);
    return i;
  }
  return -1;
}

// Only unregisters and closes; the folder stays on disk. The -1 of a failed add is accepted and
// ignored.
void PartFolderCleanup::remove(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  Slot& s = slots[slot];
  int expected = kReady;
  // Leaves kReady before the descriptors close, so a handler arriving in between does not use
  // closed ones.
  if (!s.state.compare_exchange_strong(expected, kFilling)) return;
  ::close(s.parent);
  ::close(s.folder);
  s.parent = s.folder = -1;
  s.state.store(kFree);
}

void PartFolderCleanup::removeAllNow() {
  for (Slot& slot : slots) {
    if (slot.state.load() == kReady) removeSlot(slot);
  }
}

}  // namespace plyr
