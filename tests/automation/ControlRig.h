/*
 * Builds a control around the engine of a SimRig and drives it through Invoke. A test sets
 * properties with put, runs members with call or invoke, and reads results with get; the control
 * passes the work to its engine, which talks to the simulated player. Events come back through
 * EventLog and message boxes through RecordingSite, both owned by the rig and only borrowed by the
 * control. Tests can also reach behind the control, into the player's state, to prepare a case or
 * check its effect.
 */
#pragma once
// The control as a container holds it: a real engine on the in-process simulated player and the
// virtual clock, reached only through Invoke by DISPID, with every event it fires recorded.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "SimRig.h"
#include "automation/ControlProcessState.h"
#include "automation/TunelinkCtrl.h"
#include "plyrlink_members.h"

namespace plyrlink {

// Readable variants in test failures.
inline void PrintTo(const Variant& v, std::ostream* stream) {
  // GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the
  // namespace of Variant.
  std::ostream& out = *stream;
  switch (v.type()) {
    case VarType::I2:
      out << "I2 " << v.asI2();
      break;
    case VarType::I4:
      out << "I4 " << v.asI4();
      break;
    case VarType::Bool:
      out << (v.asBool() ? "TRUE" : "FALSE");
      break;
    case VarType::R8:
      out << "R8 " << v.asR8();
      break;
    case VarType::String:
      out << '"' << v.asString() << '"';
      break;
    // Only the size is printed, which keeps a failure message short when the array holds a whole
    // block of a file.
    case VarType::ByteArray:
      out << "byte array of " << v.asBytes()->data.size();
      break;
    default:
      out << "empty";
  }
}

}  // namespace plyrlink

namespace plyrtest {

// The DISPIDs the tests call, as every container names them.
namespace id {
using plyrlink::Dispid;
// The numbers come from the macros, so these constants can't drift from them; DispatchTest checks
// a selection of names against literal numbers.
inline constexpr Dispid LPTID = PLYRLINK_DISPID_LPTID;
inline constexpr Dispid ConTimeOut = PLYRLINK_DISPID_ConTimeOut;
inline constexpr Dispid FormatTimeOut = PLYRLINK_DISPID_FormatTimeOut;
inline constexpr Dispid WriteTimeOut = PLYRLINK_DISPID_WriteTimeOut;
inline constexpr Dispid ReadTimeOut = PLYRLINK_DISPID_ReadTimeOut;
inline constexpr Dispid EraseTimeOut = PLYRLINK_DISPID_EraseTimeOut;
inline constexpr Dispid FileInfoTimeOut = PLYRLINK_DISPID_FileInfoTimeOut;
inline constexpr Dispid Retry = PLYRLINK_DISPID_Retry;
inline constexpr Dispid ReplaceTimeOut = PLYRLINK_DISPID_ReplaceTimeOut;
inline constexpr Dispid RenameTimeOut = PLYRLINK_DISPID_RenameTimeOut;
inline constexpr Dispid ECP = PLYRLINK_DISPID_ECP;
inline constexpr Dispid PlayerVersion = PLYRLINK_DISPID_PlayerVersion;
inline constexpr Dispid PlayerDate = PLYRLINK_DISPID_PlayerDate;
inline constexpr Dispid PlayerModel = PLYRLINK_DISPID_PlayerModel;
inline constexpr Dispid StationVersion = PLYRLINK_DISPID_StationVersion;
inline constexpr Dispid USB = PLYRLINK_DISPID_USB;
inline constexpr Dispid FAT = PLYRLINK_DISPID_FAT;
inline constexpr Dispid PlayerMode = PLYRLINK_DISPID_PlayerMode;
inline constexpr Dispid PlayerVolume = PLYRLINK_DISPID_PlayerVolume;
inline constexpr Dispid PlayerCard = PLYRLINK_DISPID_PlayerCard;
inline constexpr Dispid PlayerFileName = PLYRLINK_DISPID_PlayerFileName;
inline constexpr Dispid Byte = PLYRLINK_DISPID_Byte;
inline constexpr Dispid EPP = PLYRLINK_DISPID_EPP;
inline constexpr Dispid PlayerECC = PLYRLINK_DISPID_PlayerECC;
inline constexpr Dispid Card = PLYRLINK_DISPID_Card;
inline constexpr Dispid AutoDetectCommunication = PLYRLINK_DISPID_AutoDetectCommunication;
inline constexpr Dispid FontName = PLYRLINK_DISPID_FontName;
inline constexpr Dispid RefreshExternalMemory = PLYRLINK_DISPID_RefreshExternalMemory;
inline constexpr Dispid RefreshInternalMemory = PLYRLINK_DISPID_RefreshInternalMemory;
inline constexpr Dispid CopyToExternalMemory = PLYRLINK_DISPID_CopyToExternalMemory;
inline constexpr Dispid DeleteFileInExternalMemory = PLYRLINK_DISPID_DeleteFileInExternalMemory;
inline constexpr Dispid GetFileCountInExternalMemory = PLYRLINK_DISPID_GetFileCountInExternalMemory;
inline constexpr Dispid GetFileNameInExternalMemory = PLYRLINK_DISPID_GetFileNameInExternalMemory;
inline constexpr Dispid GetFileSizeInExternalMemory = PLYRLINK_DISPID_GetFileSizeInExternalMemory;
inline constexpr Dispid GetFileDateInExternalMemory = PLYRLINK_DISPID_GetFileDateInExternalMemory;
inline constexpr Dispid GetFileTimeInExternalMemory = PLYRLINK_DISPID_GetFileTimeInExternalMemory;
inline constexpr Dispid CopyFromExternalMemory = PLYRLINK_DISPID_CopyFromExternalMemory;
inline constexpr Dispid GetFreeSpaceInExternalMemory = PLYRLINK_DISPID_GetFreeSpaceInExternalMemory;
inline constexpr Dispid GetTotalSpaceInExternalMemory =
    PLYRLINK_DISPID_GetTotalSpaceInExternalMemory;
inline constexpr Dispid Stop = PLYRLINK_DISPID_Stop;
inline constexpr Dispid GetPlayerVersion = PLYRLINK_DISPID_GetPlayerVersion;
inline constexpr Dispid GetPlayerStatus = PLYRLINK_DISPID_GetPlayerStatus;
inline constexpr Dispid GetFileAttrInExternalMemory = PLYRLINK_DISPID_GetFileAttrInExternalMemory;
inline constexpr Dispid RefreshSubDirInExternalMemory =
    PLYRLINK_DISPID_RefreshSubDirInExternalMemory;
inline constexpr Dispid OpenStreamInExternalMemory = PLYRLINK_DISPID_OpenStreamInExternalMemory;
inline constexpr Dispid WriteStreamInInternalMemory = PLYRLINK_DISPID_WriteStreamInInternalMemory;
inline constexpr Dispid WriteStreamInExternalMemory = PLYRLINK_DISPID_WriteStreamInExternalMemory;
inline constexpr Dispid IsDirectory = PLYRLINK_DISPID_IsDirectory;
inline constexpr Dispid MakeDirInExternalMemory = PLYRLINK_DISPID_MakeDirInExternalMemory;
inline constexpr Dispid GetShortNameInExternalMemory = PLYRLINK_DISPID_GetShortNameInExternalMemory;
inline constexpr Dispid FirmwareUpgrade = PLYRLINK_DISPID_FirmwareUpgrade;
inline constexpr Dispid GetLastErrorCode = PLYRLINK_DISPID_GetLastErrorCode;
inline constexpr Dispid Connect = PLYRLINK_DISPID_Connect;
inline constexpr Dispid Disconnect = PLYRLINK_DISPID_Disconnect;
inline constexpr Dispid AboutBox = PLYRLINK_DISPID_AboutBox;
}  // namespace id

// Every event in order; react runs after each is recorded (to call Stop, say).
struct EventLog : plyrlink::EventSink {
  struct Fired {
    plyrlink::Dispid event;
    std::vector<plyrlink::Variant> args;
  };
  std::vector<Fired> fired;
  std::function<void(const Fired&)> react;

  void onEvent(plyrlink::Dispid event, std::span<const plyrlink::Variant> args) override {
    // The span only borrows the arguments for the duration of the event, so they are copied into
    // the log.
    fired.push_back({event, {args.begin(), args.end()}});
    // The handler gets a reference into fired. If it makes the control fire again, as a call to
    // Stop does, onEvent is entered anew and the vector may reallocate, so the handler must finish
    // with the reference before that. It must also have a condition that ends the recursion.
    if (react) react(fired.back());
  }
  int count(plyrlink::Dispid event) const {
    int n = 0;
    for (const Fired& f : fired) n += f.event == event;
    return n;
  }
  // The texts of OnMessage, in order.
  std::vector<std::string> messages() const {
    std::vector<std::string> texts;
    for (const Fired& f : fired)
      if (f.event == plyrlink::event::kOnMessage) texts.push_back(f.args[0].asString());
    return texts;
  }
  // The code is the first argument of OnError and is read as an I4.
  std::vector<int> errorCodes() const {
    std::vector<int> codes;
    for (const Fired& f : fired)
      if (f.event == plyrlink::event::kOnError) codes.push_back(f.args[0].asI4());
    return codes;
  }
  // Counts exact matches of the whole text, not messages that merely contain it.
  int countMessage(const std::string& text) const {
    int n = 0;
    for (const std::string& m : messages()) n += m == text;
    return n;
  }
};

// A sink the test keeps alive itself.
inline std::shared_ptr<plyrlink::EventSink> unowned(plyrlink::EventSink& sink) {
  // The aliasing constructor with an empty owner gives a pointer that isn't null yet owns nothing,
  // so the sink is never deleted through it. The sink must therefore outlive the control it is
  // given to.
  return {std::shared_ptr<void>(), &sink};
}

// Message boxes the control showed.
struct RecordingSite : plyrlink::ControlSite {
  std::vector<std::pair<std::string, std::string>> shown;  // text, caption
  void showMessage(const std::string& text, const std::string& caption) override {
    shown.emplace_back(text, caption);
  }
};

// Owns everything one test needs. The constructor arguments are handed on to SimRig, so the model,
// the driver mode and the place and size of the memories are chosen there.
struct ControlRig {
  explicit ControlRig(const std::string& model = "QX-48V", bool driverManaged = true,
                      Memories where = Memories::InMemory, plyrsim::MemorySetup sizes = {})
      : rig(model, driverManaged, where, std::move(sizes)) {
    // Control state is shared by the whole process, so it is reset before the control is made;
    // otherwise values left by an earlier test could leak into this one. SimRig has already reset
    // the engine's own process state.
    plyrlink::resetControlProcessState();
    // The engine moves into the control and rig.engine is null from here on; tests reach it
    // through ctrl->engine().
    ctrl = std::make_unique<plyrlink::CTunelinkCtrl>(std::move(rig.engine));
    ctrl->advise(unowned(events));
    ctrl->setSite(&site);
  }

  // Takes the arguments by reference so that the caller can read by-reference outputs from the
  // same vector afterwards. A refused call is recorded with EXPECT because ASSERT can't be used in
  // a function that returns a value; the result then stays as Invoke left it.
  plyrlink::Variant invoke(plyrlink::Dispid dispid, std::vector<plyrlink::Variant>& args) {
    plyrlink::Variant result;
    EXPECT_EQ(ctrl->Invoke(dispid, plyrlink::InvokeKind::Method, args, result),
              plyrlink::DispStatus::Ok)
        << dispid;
    return result;
  }
  // Works on its own copy of the arguments, so outputs written to them are lost; use invoke when a
  // test needs them.
  plyrlink::Variant call(plyrlink::Dispid dispid, std::vector<plyrlink::Variant> args = {}) {
    return invoke(dispid, args);
  }
  plyrlink::Variant get(plyrlink::Dispid dispid) {
    plyrlink::Variant result;
    EXPECT_EQ(ctrl->Invoke(dispid, plyrlink::InvokeKind::PropertyGet, {}, result),
              plyrlink::DispStatus::Ok)
        << dispid;
    return result;
  }
  // A property put carries the new value as its single argument; without one Invoke answers
  // BadParamCount.
  void put(plyrlink::Dispid dispid, plyrlink::Variant value) {
    plyrlink::Variant ignored;
    std::vector<plyrlink::Variant> args{std::move(value)};
    EXPECT_EQ(ctrl->Invoke(dispid, plyrlink::InvokeKind::PropertyPut, args, ignored),
              plyrlink::DispStatus::Ok)
        << dispid;
  }
  // The frames the simulated player took.
  size_t commandsSeen() { return rig.sim.player.commands().size(); }

  // A file put straight into a memory of the player (1 card, 2 internal).
  void putFile(int memory, const std::string& shortName, const std::vector<uint8_t>& data) {
    plyrsim::FatFileWriter writer;
    auto& volume = rig.memory(memory == 1 ? plyrsim::Memory::Card : plyrsim::Memory::Internal);
    // A failing ASSERT leaves only putFile, not the calling test, which goes on without the file.
    ASSERT_EQ(volume.createFile("\\", shortName, u"", 0x2E21, 0x6000, writer),
              plyrsim::FatStatus::Ok);
    ASSERT_EQ(writer.write(data.data(), data.size()), plyrsim::FatStatus::Ok);
  }

  // Members are destroyed in reverse order, so ctrl must stay last: the control and its engine go
  // first, while the sink, the site, and the rig's clock and devices they point to still exist.
  SimRig rig;
  EventLog events;
  RecordingSite site;
  std::unique_ptr<plyrlink::CTunelinkCtrl> ctrl;
};

// File bytes that differ from block to block.
inline std::vector<uint8_t> patterned(size_t n) {
  std::vector<uint8_t> data(n);
  // The product alone would repeat every 256 bytes; the quotient shifts each repetition. Byte 0 is
  // 0, byte 256 is 2816 + 1, which is 1 after the cast, and byte 1024 is 4, so swapped or repeated
  // blocks show up in a comparison.
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 11 + i / 253);
  return data;
}

inline plyrlink::Variant text(const std::string& s) { return plyrlink::Variant::string(s); }
inline plyrlink::Variant i4(int32_t v) { return plyrlink::Variant::i4(v); }
inline plyrlink::Variant i2(int16_t v) { return plyrlink::Variant::i2(v); }
// Serves as argument and as expected result: yes() is TRUE and yes(false) is FALSE, the value a
// failed member returns.
inline plyrlink::Variant yes(bool v = true) { return plyrlink::Variant::boolean(v); }

}  // namespace plyrtest
