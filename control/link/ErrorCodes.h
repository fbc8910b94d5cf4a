#pragma once
// The error codes the engine reports and the message ids that go with each of them.

#include <cstdint>

namespace plyrlink {

struct ErrorPair {
  int code;
  int messageId;  // 0: the code goes with a text of its own rather than a message id
};

// Every (code, message) pair the engine may report.
const ErrorPair* errorPairs(int& count);
bool isKnownErrorPair(int code, int messageId);
// Codes after which the control does not try an operation again.
bool isNoRetryCode(int code);

namespace err {
constexpr int kPortNotStable = 35;
constexpr int kNegotiation = 42;
constexpr int kDirection = 101;
constexpr int kNoAck = 9;
constexpr int kIllegalAck = 21;
constexpr int kCannotConnect = 60;
constexpr int kStationRequest = 81;
constexpr int kStationReply = 78;
constexpr int kPlayerRequest = 83;
constexpr int kPlayerReply = 79;
}  // namespace err

namespace msg {
constexpr int kConnecting = 1001;
constexpr int kPortBusy = 1007;
constexpr int kNoHandle = 1009;
constexpr int kNoMessage = 1010;
constexpr int kUnableAcquirePort = 1011;
constexpr int kDmaError = 1012;
constexpr int kNegotiationFailure = 1013;
constexpr int kTerminationFailure = 1014;
constexpr int kCannotProcess = 1015;
constexpr int kNeedsEcpOrBidirectional = 1018;
constexpr int kPortNotStable = 1019;
constexpr int kUnableToConnect = 1021;
constexpr int kCannotReceiveAck = 1022;
constexpr int kIllegalAck = 1039;
constexpr int kPlayerRequest = 1126;
constexpr int kPlayerReply = 1127;
constexpr int kStationRequest = 1128;
constexpr int kStationReply = 1129;
constexpr int kCloseOtherApplication = 1134;
constexpr int kCloseOtherOrEcpEmulation = 1135;
constexpr int kDirectionFailure = 1142;
constexpr int kStopping = 1191;
constexpr int kStopped = 1192;
}  // namespace msg

}  // namespace plyrlink
