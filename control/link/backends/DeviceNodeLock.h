#pragma once
// Keeps a parallel port to one program of ours at a time. The kernel lets any number of programs
// open /dev/parportN, and a claim made while another program holds the port waits until that one
// lets go, which may be the whole of its transfer: a second program would hang instead of saying
// that the player is busy. An open-file-description lock on the node says it at once, even
// between two controls of one process, and the kernel drops it when its holder ends or dies.

#include <string>

namespace plyrlink {

// Locks the node fd is open on, for as long as that open file stays open; false only when another
// holder has the lock (a node that cannot carry locks is left usable).
bool lockDeviceNode(int fd);

// The lock on its own open of the node, for a driver that cannot lock the descriptor it uses.
class DeviceNodeLock {
 public:
  DeviceNodeLock() = default;
  ~DeviceNodeLock();
  DeviceNodeLock(const DeviceNodeLock&) = delete;
  DeviceNodeLock& operator=(const DeviceNodeLock&) = delete;

  // Takes the lock on the node at path; false only when another holder has it. A node that
  // cannot be opened or locked is left to the caller's own open, which reports it.
  bool acquire(const std::string& path);
  void release();

 private:
  int fd_ = -1;
};

// "the player on /dev/parport0 is in use by another program"; with lastReported, once per port:
// the link retries a failed open, and the reason is worth one line, not one per attempt.
void reportPortInUse(const std::string& path, std::string* lastReported);

}  // namespace plyrlink
