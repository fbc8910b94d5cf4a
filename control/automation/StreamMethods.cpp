// Members that write a file to the player as a stream of blocks the container supplies.

#include "ControlDialogs.h"
#include "MethodHelpers.h"
#include "StreamArrayCheck.h"

namespace plyrlink::methods {

namespace {
// What the messages call each memory's stream.
const char* streamName(int memory) {
  // The messages use these names and not the names the members are registered under, such as
  // WriteStreamInExternalMemory.
  return memory == kCard ? "WriteStreamInSmartMedia" : "WriteStreamInFlashMemory";
}

// The link stays open for the writes unless the open failed.
Variant openStream(CTunelinkCtrl& c, int memory, Args a) {
  PlayerEngine& e = c.engine();
  // The output is set before anything can fail, so a container reads 0 as the stored size when the
  // connect does not succeed.
  a[9].assign(Variant::i4(0));
  if (e.base_Connect() != 1) return boolResult(0);
  // The date and time parts arrive as signed 16-bit values and the engine takes them unsigned; the
  // year, a[3], is passed on signed.
  const auto u16 = [&a](size_t i) { return static_cast<uint16_t>(a[i].asI2()); };
  uint32_t stored = 0;
  const int result = e.base_OpenStream(memory, playerText(a[0]), playerText(a[1]), a[2].asI4(),
                                       a[3].asI2(), u16(4), u16(5), u16(6), u16(7), u16(8), stored);
  // Written on failure as well, so the container gets whatever size the engine reported along with
  // the result.
  a[9].assign(Variant::i4(static_cast<int32_t>(stored)));
  // A failed open has no writes to follow, so the link is given up here; after a successful one it
  // is left for the write and close members.
  if (result == 0) e.base_Disconnect();
  return boolResult(result);
}

Variant writeStream(CTunelinkCtrl& c, int memory, const Variant& value) {
  // The check comes before the engine is called: a rejected value shows its message, returns 0 and
  // sends nothing to the player.
  if (auto problem = streamArrayProblem(value, streamName(memory))) {
    showControlMessage(c, *problem);
    return boolResult(0);
  }
  // asBytes cannot be null here, because streamArrayProblem reports a value that is not a byte
  // array. The block sent below is 2 to 512 bytes long.
  const ByteArray& array = *value.asBytes();
  return boolResult(directCall([&] {
    return c.engine().SendFileData(memory, array.data.data(),
                                   static_cast<uint32_t>(array.data.size()));
  }));
}

// The buffered data of the open stream survives the connect.
Variant closeStream(CTunelinkCtrl& c, int memory) {
  return boolResult(oneShotCall(c, [&c, memory] { return c.engine().base_CloseFile(memory); }));
}
}  // namespace

std::vector<MemberEntry> streamMethods() {
  using T = ParamType;
  using C = CTunelinkCtrl;
  // The order is a contract with openStream, which reads arguments by position: a[0] is strType,
  // a[4] to a[8] run from intMonth to intSecond, and a[9] is intStoredSize, the by-reference
  // output.
  const std::vector<ParamInfo> open = {{"strType", T::String}, {"strFileName", T::String},
                                       {"intFileSize", T::I4}, {"intYear", T::I2},
                                       {"intMonth", T::I2},    {"intDay", T::I2},
                                       {"intHour", T::I2},     {"intMinute", T::I2},
                                       {"intSecond", T::I2},   {"intStoredSize", T::I4, true}};
  // Declared as a Variant, so the type does not promise an array; writeStream has to check what
  // arrives.
  const std::vector<ParamInfo> write = {{"ByteArray", T::Variant}};
  return {
      method("CloseStreamInInternalMemory", 91, T::Bool, {},
             [](C& c, Args) { return closeStream(c, kInternal); }),
      method("CloseStreamInExternalMemory", 92, T::Bool, {},
             [](C& c, Args) { return closeStream(c, kCard); }),
      method("RevokeStreamInInternalMemory", 93, T::Bool, {},
             [](C&, Args) { return Variant::boolean(true); }),
      method("RevokeStreamInExternalMemory", 94, T::Bool, {},
             [](C&, Args) { return Variant::boolean(true); }),
      method("OpenStreamInInternalMemory", 95, T::Bool, open,
             [](C& c, Args a) { return openStream(c, kInternal, a); }),
      method("OpenStreamInExternalMemory", 96, T::Bool, open,
             [](C& c, Args a) { return openStream(c, kCard, a); }),
      method("WriteStreamInInternalMemory", 97, T::Bool, write,
             [](C& c, Args a) { return writeStream(c, kInternal, a[0]); }),
      method("WriteStreamInExternalMemory", 98, T::Bool, write,
             [](C& c, Args a) { return writeStream(c, kCard, a[0]); }),
  };
}

}  // namespace plyrlink::methods
