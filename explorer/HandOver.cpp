#include "HandOver.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <random>

#include "HandOverBlock.h"
#include "ManagerLink.h"
#include "WindowActivation.h"

namespace explorer {
namespace {

constexpr int kAcknowledgeWaitMs = 10000;
// How long the manager may take to name its window.
constexpr int kAskWindowWaitMs = 5000;

// The shared memory object of one hand-over: closed and unlinked whatever happens.
class SharedBlock {
 public:
  explicit SharedBlock(std::string name) : name_(std::move(name)) {
    fd_ = ::shm_open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  }
  ~SharedBlock() {
    if (view_ != MAP_FAILED) ::munmap(view_, size_);
    if (fd_ < 0) return;
    ::close(fd_);
    ::shm_unlink(name_.c_str());
  }
  SharedBlock(const SharedBlock&) = delete;
  SharedBlock& operator=(const SharedBlock&) = delete;

  bool created() const { return fd_ >= 0; }
  // Exactly the block's size; a mapping of nothing fails, as an empty block must.
  bool resize(std::size_t size) {
    size_ = size;
    return size > 0 && ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
  }
  bool write(const std::string& block) {
    view_ = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (view_ == MAP_FAILED) return false;
    std::memcpy(view_, block.data(), block.size());
    return ::msync(view_, size_, MS_SYNC) == 0;
  }

 private:
  std::string name_;
  int fd_ = -1;
  void* view_ = MAP_FAILED;
  std::size_t size_ = 0;
};

// The auto-reset event the manager signals once it has read the block: a semaphore, drained
// before each use, closed and unlinked whatever happens.
class AcknowledgeEvent {
 public:
  AcknowledgeEvent() : name_(handOverEventName()) {
    sem_ = ::sem_open(name_.c_str(), O_CREAT, 0600, 0);
  }
  ~AcknowledgeEvent() {
    if (sem_ == SEM_FAILED) return;
    ::sem_close(sem_);
    ::sem_unlink(name_.c_str());
  }
  AcknowledgeEvent(const AcknowledgeEvent&) = delete;
  AcknowledgeEvent& operator=(const AcknowledgeEvent&) = delete;

  bool created() const { return sem_ != SEM_FAILED; }
  void reset() {
    while (::sem_trywait(sem_) == 0) {
    }
  }
  void wait(int timeoutMs) {
    timespec until{};
    ::clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += timeoutMs / 1000;
    until.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
      until.tv_sec += 1;
      until.tv_nsec -= 1000000000L;
    }
    while (::sem_timedwait(sem_, &until) != 0 && errno == EINTR) {
    }
  }

 private:
  std::string name_;
  sem_t* sem_ = SEM_FAILED;
};

unsigned drawMappingNumber() {
  std::mt19937 generator(
      static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count()));
  return std::uniform_int_distribution<unsigned>(1000, 1999)(generator);
}

void handOverFiles(ManagerLink& manager, const std::vector<std::string>& arguments) {
  const std::string block = handOverBlock(arguments, handOverCodePage());
  const unsigned number = drawMappingNumber();
  SharedBlock shared(handOverMappingName(number));
  if (!shared.created() || !shared.resize(block.size())) return;
  AcknowledgeEvent acknowledged;
  if (!acknowledged.created() || !shared.write(block)) return;
  acknowledged.reset();
  manager.post({kHandOverFilesMessage, static_cast<uint32_t>(block.size()), number});
  // Whether or not the post went through, the manager gets its full time.
  acknowledged.wait(kAcknowledgeWaitMs);
}

}  // namespace

std::string handOverMappingName(unsigned number) {
  return std::string("/") + kHandOverMappingPrefix + std::to_string(number);
}

std::string handOverEventName() { return std::string("/") + kHandOverEventName; }

void handOver(const std::vector<std::string>& arguments) {
  const std::unique_ptr<ManagerLink> manager = ManagerLink::find();
  if (!manager) return;
  if (!arguments.empty()) {
    handOverFiles(*manager, arguments);
    return;
  }
  const std::optional<uint32_t> window =
      manager->send({kAskMainWindowMessage, 0, 0}, kAskWindowWaitMs);
  if (window && *window != 0) bringWindowToFront(*window);
}

}  // namespace explorer
