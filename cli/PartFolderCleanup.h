#pragma once
// The private folders of files being received, known to the signal handler: when a second
// Ctrl-C ends the process at once, no destructor runs, so the handler removes them itself with
// calls that are safe in a signal handler (descriptors opened beforehand, no allocation).

namespace plyr {

class PartFolderCleanup {
 public:
  // Registers the folder `name` in the folder open as parentDescriptor, whose own descriptor is
  // folderDescriptor; both stay open until unregistered. A slot number, or -1 when all slots are
  // taken (the folder is then removed only by its owner's destructor).
  static int add(int parentDescriptor, int folderDescriptor, const char* name);
  static void remove(int slot);
  // Removes every registered folder and what it holds. Safe in a signal handler.
  static void removeAllNow();
};

}  // namespace plyr
