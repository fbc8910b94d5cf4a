#pragma once
// Where a volume's bytes live: in memory, or in an image file. Both read back zeros where nothing
// was written, so a freshly sized image is all zeros without costing memory or disk.
//
// An image file is changed where a change touches it, crash-safely: commit() first writes the
// changed pages to a redo journal beside the image (ImageJournal.h), then writes them into the
// image and removes the journal. Opening the image replays a journal a crash left behind, so the
// next run sees the volume as it was at one commit or the next, never half-way. Bytes that no
// structure of the last commit refers to (clusters that were free then) go straight into the
// file, since no reader of the committed volume looks at them.
//
// Nothing is flushed to disk: what a process wrote stays in the system's file cache when the
// process dies, in the order it was written, and that order is what keeps a killed player from
// leaving a torn image. An image is as lasting as any file a program writes and closes (the
// images mtools changes are no different): a power cut or a system crash soon after a change
// may lose it or leave the image for fsck.fat to mend.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace plyrsim {

class FatImage {
 public:
  virtual ~FatImage() = default;
  virtual uint64_t size() const = 0;
  // False when the range leaves the image.
  virtual bool read(uint64_t offset, uint8_t* buffer, size_t length) const = 0;
  virtual bool write(uint64_t offset, const uint8_t* data, size_t length) = 0;
  // The same as write() for bytes nothing of the last commit refers to: an image file may take
  // them at once, outside the journal.
  virtual bool writeUnreferenced(uint64_t offset, const uint8_t* data, size_t length) {
    return write(offset, data, length);
  }
  // Makes the image bytes long and all zeros.
  virtual bool reset(uint64_t bytes) = 0;
  // Makes the changes since the last commit lasting. False when they cannot be kept (the file
  // system is full, the folder cannot be written): the image is then back as it was at the last
  // commit that succeeded.
  virtual bool commit() = 0;
};

std::unique_ptr<FatImage> makeMemoryImage(uint64_t bytes);

// Opens the image file at path, first replaying the journal of a commit a crash interrupted; a
// file that does not exist gives an empty image (created tells), written on the first commit.
// Null with a message in error when the file cannot be opened.
std::unique_ptr<FatImage> openFileImage(const std::string& path, bool& created, std::string& error);

}  // namespace plyrsim
