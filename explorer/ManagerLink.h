#pragma once
// The communication manager, a separate program, as the explorer reaches it: a Unix stream socket
// named after the manager's window class in the runtime folder. A message travels as one fixed
// record of three 32-bit little-endian words (message, wParam, lParam); a sent message is answered
// with one 32-bit little-endian word, a posted one is not answered.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace explorer {

inline constexpr const char* kManagerWindowClass = "Zemo Communication MainForm";
// wParam: the hand-over block's size; lParam: the number that completes the mapping's name.
inline constexpr uint32_t kHandOverFilesMessage = 3016;
// Answered with the identifier of the window to bring to the front (0: none).
inline constexpr uint32_t kAskMainWindowMessage = 3020;

struct ManagerMessage {
  uint32_t message = 0;
  uint32_t wParam = 0;
  uint32_t lParam = 0;
};

inline constexpr std::size_t kMessageRecordSize = 12;
inline constexpr std::size_t kAnswerRecordSize = 4;

std::array<uint8_t, kMessageRecordSize> encodeMessage(const ManagerMessage& message);
ManagerMessage decodeMessage(const std::array<uint8_t, kMessageRecordSize>& record);

// Where the manager listens; empty when there is no runtime folder.
std::string managerSocketPath();

class ManagerLink {
 public:
  // The link to the manager, or null when no manager listens.
  static std::unique_ptr<ManagerLink> find();
  ~ManagerLink();
  ManagerLink(const ManagerLink&) = delete;
  ManagerLink& operator=(const ManagerLink&) = delete;

  // Hands the message over without waiting for the manager to handle it.
  bool post(const ManagerMessage& message);
  // The manager's answer, waited for up to timeoutMs; nothing when it does not answer.
  std::optional<uint32_t> send(const ManagerMessage& message, int timeoutMs);

 private:
  explicit ManagerLink(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace explorer
