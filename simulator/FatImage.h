#pragma once
// Where a volume's bytes live: in memory or in an image file. Both read back zeros where nothing
// was written, so a freshly sized image is all zeros without costing memory or disk.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace plyrsim {

class FatImage {
 public:
  virtual ~FatImage() = default;
  virtual uint64_t size() const = 0;
  // False when the range leaves the image or the file cannot be read or written.
  virtual bool read(uint64_t offset, uint8_t* buffer, size_t length) const = 0;
  virtual bool write(uint64_t offset, const uint8_t* data, size_t length) = 0;
  // Makes the image bytes long and all zeros.
  virtual bool reset(uint64_t bytes) = 0;
};

std::unique_ptr<FatImage> makeMemoryImage(uint64_t bytes);

// Opens the image file at path, creating it empty when it does not exist (created tells which).
// Null with a message in error when it can be neither opened nor created.
std::unique_ptr<FatImage> openFileImage(const std::string& path, bool& created, std::string& error);

}  // namespace plyrsim
