#pragma once
// Where a volume's bytes live: in memory, or in an image file. Both read back zeros where nothing
// was written, so a freshly sized image is all zeros without costing memory or disk.
//
// An image file is worked on in memory and replaced as a whole by commit(): the new bytes go to
// a temporary file beside it, which is then renamed over the old one. Another program, or the
// next run after a crash, sees the volume as it was at one commit or the next, never half-way.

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
  // Makes the image bytes long and all zeros.
  virtual bool reset(uint64_t bytes) = 0;
  // Makes the changes since the last commit lasting. False when they cannot be kept (the file
  // system is full, the folder cannot be written): the image is then back as it was at the last
  // commit that succeeded.
  virtual bool commit() = 0;
};

std::unique_ptr<FatImage> makeMemoryImage(uint64_t bytes);

// Loads the image file at path; a file that does not exist gives an empty image (created tells),
// written on the first commit. Null with a message in error when the file cannot be read.
std::unique_ptr<FatImage> openFileImage(const std::string& path, bool& created, std::string& error);

}  // namespace plyrsim
