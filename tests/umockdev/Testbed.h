#pragma once
// A umockdev testbed for one test: a private /sys and /dev that the real backends (libusb,
// ppdev, libieee1284) see instead of the machine's, once the preload library is in place.

#include <string>

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;

namespace plyrtest {

// True when libumockdev-preload is loaded, so that device access reaches the testbed.
bool inMockEnvironment();

class Testbed {
 public:
  Testbed();
  ~Testbed();
  Testbed(const Testbed&) = delete;
  Testbed& operator=(const Testbed&) = delete;

  // A device from a umockdev record (P:, N:, E:, A:, H: lines); false when the record is bad.
  bool add(const std::string& record);
  // Hands the ioctl, read and write calls on devnode ("/dev/...") to the handler.
  bool attach(const std::string& devnode, UMockdevIoctlBase* handler);
  // The device and its node disappear, as on unplugging.
  void remove(const std::string& syspath);
  // Where the node of devnode lives inside the testbed.
  std::string nodeFile(const std::string& devnode) const;
  // A plain file the preload library shows at path ("/proc/..."), directories made as needed;
  // false when it cannot be written.
  bool addFile(const std::string& path, const std::string& contents);

 private:
  UMockdevTestbed* bed_;
  std::string root_;
};

}  // namespace plyrtest
