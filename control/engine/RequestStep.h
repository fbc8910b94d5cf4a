#pragma once
// The step most player commands are made of: a request goes out, the player answers with a
// reply of known length, the reply is checked against the request, and whichever part fails
// reports its own error.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plyrlink {

class PlayerEngine;

// An error code with the message shown for it.
struct Failure {
  int code;
  int message;
};

// How a request goes out.
struct SendHow {
  // A stop request before sending ends the step silently.
  bool stopFirst = true;
  // On players that take them, the request goes in large USB packets.
  bool largePackets = true;
  // More than one: a failed send is tried again after a pause.
  int attempts = 1;
};

class RequestStep {
 public:
  RequestStep(PlayerEngine& engine, const std::vector<uint8_t>& request)
      : e_(engine), request_(request) {}

  // False when the request could not be sent (reported) or a stop came first.
  bool send(Failure failure, SendHow how = {});
  // Waits for the reply of length bytes; false when none came (reported).
  bool receive(size_t length, Failure failure);
  // False, reported, unless ok.
  bool require(bool ok, Failure failure);

  const std::vector<uint8_t>& reply() const { return reply_; }
  // The reply is the request again, byte for byte.
  bool echoed() const { return reply_ == request_; }
  // The reply's first count bytes are the request's, but for the length field (bytes 1 and 2).
  bool echoedApartFromLength(size_t count) const;

 private:
  PlayerEngine& e_;
  const std::vector<uint8_t>& request_;
  std::vector<uint8_t> reply_;
};

}  // namespace plyrlink
