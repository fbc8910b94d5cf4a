// Puts one PC file onto the simulated player kept in a folder, as a host on USB does: the file
// information, then the data in blocks. A process of its own, so that a test can kill it at any
// moment. Exit status 0 when the player took the whole file, 1 when it did not, 2 for bad
// arguments. Given the folder alone, it opens the player's memories and ends, as the next run
// after a crash opens them first.
//
//   sim_upload_driver DIR [M|S NAME FILE]

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "SimTestSupport.h"

using namespace plyrsim;
using namespace plyrsim::test;

namespace {

// Memories large enough for a 40 MB file on either.
constexpr uint64_t kMemoryBytes = 64u << 20;

Bytes readFile(const char* path) {
  std::error_code error;
  Bytes data(std::filesystem::file_size(path, error));
  std::ifstream(path, std::ios::binary)
      .read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return data;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc != 5 && argc != 2) || (argc == 5 && argv[2][0] != 'M' && argv[2][0] != 'S')) {
    std::fprintf(stderr, "usage: sim_upload_driver DIR [M|S NAME FILE]\n");
    return 2;
  }
  const Bytes data = argc == 5 ? readFile(argv[4]) : Bytes();
  Player player(
      profileFor("QX-48V"), [] { return 0u; }, MemorySetup{kMemoryBytes, kMemoryBytes, argv[1]});
  if (!player.unavailable().empty()) {
    std::fprintf(stderr, "%s\n", player.unavailable().c_str());
    return 1;
  }
  if (argc == 2)
    return player.memory(Memory::Internal) != nullptr && player.memory(Memory::Card) != nullptr ? 0
                                                                                                : 1;
  UsbPlayerDevice usb(player);
  const int out = usb.productId() == kProductPipeInFirst ? 1 : 0;
  auto send = [&](const Bytes& bytes) {
    return usb.bulkOut(out, bytes.data(), bytes.size()) == static_cast<int>(bytes.size());
  };
  if (!send(
          fileInfo(static_cast<uint8_t>(argv[2][0]), argv[3], static_cast<uint32_t>(data.size()))))
    return 1;
  const Bytes reply = nextReply(player);
  if (reply.size() < 11 || reply[4] != 0) {
    std::fprintf(stderr, "the player refused the file\n");
    return 1;
  }
  const size_t block = size_t{512} << (reply[9] % 32);
  for (size_t at = 0; at < data.size(); at += block) {
    Bytes piece(data.begin() + static_cast<std::ptrdiff_t>(at),
                data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), at + block)));
    piece.resize(block, 0);  // a USB transfer is padded
    if (!send(piece)) {
      std::fprintf(stderr, "the player did not take the data\n");
      return 1;
    }
  }
  return 0;
}
