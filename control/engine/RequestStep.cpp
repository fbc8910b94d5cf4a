/*
 * Sends one request and takes in its reply, reporting the caller's error for whichever part fails.
 * send() tries up to how.attempts times, receive() then fills the reply, and the two echo checks
 * compare it with the request, which is held by reference and must outlive the step.
 */
#include "RequestStep.h"

#include "PlayerEngine.h"

namespace plyrlink {

namespace {
constexpr uint32_t kPauseAfterFailedSend = 500;
}  // namespace

bool RequestStep::send(Failure failure, SendHow how) {
  if (how.stopFirst && e_.StopRequested) return false;
  TransferState& t = e_.transferState();
  if (how.largePackets && e_.traits().link.usbLargePackets) t.usbLargePackets = true;
  bool sent = false;
  for (int attempt = 0; attempt < how.attempts && !sent; ++attempt) {
    // Unlike a stop before the first attempt, one seen here still ends in the error report below.
    if (attempt > 0 && e_.StopRequested) break;
    sent = e_.SendBytes(request_.data(), request_.size()) != 0;
    if (!sent && how.attempts > 1) e_.clock().sleepMs(kPauseAfterFailedSend);
  }
  if (how.largePackets) t.usbLargePackets = false;
  if (!sent) e_.ReportError(failure.code, failure.message);
  return sent;
}

bool RequestStep::receive(size_t length, Failure failure) {
  reply_.assign(length, 0);
  return require(e_.ReceiveBytes(reply_.data(), reply_.size()) != 0, failure);
}

bool RequestStep::require(bool ok, Failure failure) {
  if (!ok) e_.ReportError(failure.code, failure.message);
  return ok;
}

bool RequestStep::echoedApartFromLength(size_t count) const {
  if (reply_.size() < count || request_.size() < count) return false;
  for (size_t i = 0; i < count; ++i) {
    if (i != 1 && i != 2 && reply_[i] != request_[i]) return false;
  }
  return true;
}

}  // namespace plyrlink
