#pragma once
// A transfer log for bug reports: one line per link transfer, appended to a file.
//   <ms> > <n> <hex>      bytes to the player
//   <ms> < <n> <hex>      bytes from the player
//   <ms> ! 6 <hex> req=<code> status=<hex or -->   a USB announcement or poll

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/Clock.h"

namespace plyrlink {

class LinkTrace {
 public:
  // Appends to the regular file at path, made when missing; anything else (a FIFO, a device) is
  // refused with a message on stderr and nothing is logged. An empty path logs nothing.
  LinkTrace(const std::string& path, Clock& clock);
  ~LinkTrace();
  LinkTrace(const LinkTrace&) = delete;
  LinkTrace& operator=(const LinkTrace&) = delete;

  bool isOpen() const { return file_ != nullptr; }
  void bytes(char direction, const uint8_t* data, size_t length);
  void request(uint32_t code, const uint8_t record[6], bool ok, uint8_t status);

 private:
  std::FILE* file_ = nullptr;
  Clock& clock_;
};

}  // namespace plyrlink
