// Registration in the registry file, creation by ProgID, and the C ABI as any container uses it.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ControlRig.h"
#include "ScratchDir.h"
#include "automation/ControlWindow.h"
#include "automation/Guids.h"
#include "automation/Registration.h"
#include "platform/EnvGuard.h"
#include "plyrlink.h"

using namespace plyrlink;
using namespace plyrtest;

namespace {

// Runs registration against a scratch registry file, then uses the control through the C
// functions, and finally calls the window's device-change and drawing functions directly.
// RegistryRig sets the environment that the Dll and plyrlink functions work from, so a test builds
// it before calling them. The registration tests judge the result by the text of the file, which
// reads as empty here if it can't be opened. The longest C test follows a container's order:
// register, create, invoke, save and load, release, unregister.
std::string contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct RegistryRig {
  RegistryRig() {
    env.set("PLYRLINK_REGISTRY", registry.c_str());
    env.set("PLYRLINK_DEVICE", ("sim:" + dir.file("player")).c_str());
  }
  // The folder comes first because the registry path and the constructor's device path are built
  // from it. Members are destroyed in reverse order, so env goes before the folder it points into.
  ScratchDir dir;
  // The rig doesn't create the reg folder. One test makes it, another puts a plain file in its
  // place, and the rest leave it out, so registration must create it itself.
  std::string registry = dir.file("reg/registry.ini");
  test::EnvGuard env;
};

TEST(Registration, WritesAndRemovesOnlyItsOwnEntries) {
  RegistryRig r;
  std::filesystem::create_directories(r.dir.file("reg"));
  // A section of another product, there beforehand to show that registering and unregistering
  // leave it alone. The temporary stream closes at the end of the statement, so the text is on
  // disk before DllRegisterServer reads it.
  std::ofstream(r.registry) << "[CLSID {OTHER}]\nModule=/opt/other.so\n";
  ASSERT_EQ(DllRegisterServer(), PLYRLINK_S_OK);
  const std::string text = contents(r.registry);
  for (const std::string& expected :
       {"[TypeLib " + std::string(kTypeLibraryGuid.text) + "]", std::string("Name=TUNELINKVECPLib"),
        std::string("Version=1.0"), "[CLSID " + std::string(kControlClassGuid.text) + "]",
        std::string("ProgID=PLYRLINK.PlyrlinkCtrl.1"), std::string("MiscStatus=134163"),
        std::string("ThreadingModel=Apartment"), std::string("TypeName=KVL MP3 Player Control"),
        "[CLSID " + std::string(kPropertyPageClassGuid.text) + "]",
        std::string("TypeName=KVL MP3 Player Property Page"),
        std::string("[ProgID PLYRLINK.PlyrlinkCtrl.1]"), std::string("[CLSID {OTHER}]")})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  // The lookup a container makes: from ProgID to class, and from there to the module to load,
  // which must be the one running this test.
  const auto found = findProgId(r.registry, "PLYRLINK.PlyrlinkCtrl.1");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->clsid, kControlClassGuid.text);
  EXPECT_EQ(found->module, thisModulePath());
  // Registering twice leaves one set of entries.
  ASSERT_EQ(DllRegisterServer(), PLYRLINK_S_OK);
  EXPECT_EQ(contents(r.registry), text);

  ASSERT_EQ(DllUnregisterServer(), PLYRLINK_S_OK);
  // The other section survives with its content unchanged, but the file has been written anew,
  // with a blank line after the section.
  EXPECT_EQ(contents(r.registry), "[CLSID {OTHER}]\nModule=/opt/other.so\n\n");
  EXPECT_FALSE(findProgId(r.registry, "PLYRLINK.PlyrlinkCtrl.1"));
  // Unregistering with no entries left is a success, not an error.
  EXPECT_EQ(DllUnregisterServer(), PLYRLINK_S_OK);
}

TEST(Registration, UnwritableRegistryFailsAtTheTypeLibrary) {
  RegistryRig r;
  // A plain file named reg makes it impossible to create registry.ini below it, and the error must
  // name the type library, not a class.
  std::ofstream(r.dir.file("reg")) << "a file where the folder should be";
  EXPECT_EQ(DllRegisterServer(), PLYRLINK_SELFREG_E_TYPELIB);
}

TEST(CApi, ControlIsCreatedByProgIdAndDrivenByDispid) {
  // The block holds the identification of the process, which no player has given yet here.
  resetProcessState();
  RegistryRig r;
  ASSERT_EQ(DllRegisterServer(), PLYRLINK_S_OK);
  plyrlink_control* control = nullptr;
  ASSERT_EQ(plyrlink_create("PLYRLINK.PlyrlinkCtrl.1", &control), PLYRLINK_OK);
  ASSERT_NE(control, nullptr);
  // A living control keeps the module in use; the same call gives PLYRLINK_S_OK once the control
  // is released below.
  EXPECT_EQ(DllCanUnloadNow(), PLYRLINK_S_FALSE);

  int32_t dispid = 0;
  ASSERT_EQ(plyrlink_get_ids_of_names(control, "ConTimeOut", &dispid), PLYRLINK_OK);
  EXPECT_EQ(dispid, 2);
  plyrlink_variant value{};
  value.type = PLYRLINK_VT_I4;
  // 200 is under the 1000 minimum of ConTimeOut, so reading back 1000 shows that the C functions
  // pass through the same clamp.
  value.i4 = 200;
  ASSERT_EQ(plyrlink_invoke(control, 2, PLYRLINK_PROPERTYPUT, &value, 1, nullptr), PLYRLINK_OK);
  plyrlink_variant result{};
  ASSERT_EQ(plyrlink_invoke(control, 2, PLYRLINK_PROPERTYGET, nullptr, 0, &result), PLYRLINK_OK);
  EXPECT_EQ(result.type, PLYRLINK_VT_I4);
  EXPECT_EQ(result.i4, 1000);

  // Outputs come back through the by-reference arguments.
  plyrlink_variant date[4] = {};
  date[0].type = PLYRLINK_VT_I4;
  // The first argument is an input by value; the other three are marked by reference so that the
  // call can write to them.
  for (int i = 1; i < 4; ++i) date[i].type = PLYRLINK_VT_I2 | PLYRLINK_BYREF;
  // A value no output should keep: finding 0 afterwards proves the argument was written even
  // though the method returned false.
  date[1].i4 = 77;
  ASSERT_EQ(plyrlink_invoke(control, 62, PLYRLINK_METHOD, date, 4, &result), PLYRLINK_OK);
  // Two results are kept apart: the status says the call was carried out, and the boolean 0 says
  // the method itself failed.
  EXPECT_EQ(result.type, PLYRLINK_VT_BOOL);
  EXPECT_EQ(result.i4, 0);
  EXPECT_EQ(date[1].type, PLYRLINK_VT_I2 | PLYRLINK_BYREF);
  EXPECT_EQ(date[1].i4, 0);

  const plyrlink_bound bound{0, 1};
  const uint8_t byte = 1;
  plyrlink_variant array{};
  array.type = PLYRLINK_VT_BYTES;
  // The variant holds pointers to byte and bound, so both locals must outlive the calls that use
  // it.
  array.bytes = &byte;
  array.bounds = &bound;
  array.dims = 1;
  ASSERT_EQ(plyrlink_invoke(control, 98, PLYRLINK_METHOD, &array, 1, &result), PLYRLINK_OK);
  EXPECT_EQ(result.i4, 0);
  array.bytes = nullptr;  // elements promised but not given
  EXPECT_EQ(plyrlink_invoke(control, 98, PLYRLINK_METHOD, &array, 1, &result),
            PLYRLINK_E_TYPEMISMATCH);
  EXPECT_EQ(plyrlink_invoke(control, 999, PLYRLINK_METHOD, nullptr, 0, &result),
            PLYRLINK_E_MEMBERNOTFOUND);
  EXPECT_EQ(plyrlink_invoke(control, 2, 3, nullptr, 0, &result), PLYRLINK_E_INVALIDARG);

  uint32_t length = 0;
  // Asking with no buffer fails on purpose but still reports the length needed, which sizes the
  // block for the second call.
  EXPECT_EQ(plyrlink_save(control, nullptr, 0, &length), PLYRLINK_E_BUFFERTOOSMALL);
  std::vector<uint8_t> block(length);
  ASSERT_EQ(plyrlink_save(control, block.data(), length, &length), PLYRLINK_OK);
  // 82 bytes holds for an empty identification, which is why the process state is reset at the
  // start of the test.
  EXPECT_EQ(block.size(), 82u);
  EXPECT_EQ(plyrlink_load(control, block.data(), length), PLYRLINK_OK);
  // The same block cut to 10 bytes is refused instead of being loaded in part.
  EXPECT_EQ(plyrlink_load(control, block.data(), 10), PLYRLINK_E_INVALIDARG);

  plyrlink_release(control);
  EXPECT_EQ(DllCanUnloadNow(), PLYRLINK_S_OK);
  EXPECT_EQ(DllUnregisterServer(), PLYRLINK_S_OK);
}

TEST(CApi, ClassesAndProgIdsThatAreNotOursAreRefused) {
  RegistryRig r;
  plyrlink_control* control = nullptr;
  EXPECT_EQ(plyrlink_create("OTHER.Control.1", &control), PLYRLINK_E_NOCLASS);
  EXPECT_EQ(control, nullptr);
  const plyrlink_class_factory* factory = nullptr;
  EXPECT_EQ(DllGetClassObject("{00000000-0000-0000-0000-000000000000}", &factory),
            PLYRLINK_E_NOCLASS);
  ASSERT_EQ(DllGetClassObject(std::string(kControlClassGuid.text).c_str(), &factory),
            PLYRLINK_S_OK);
  // Not registered: our own ProgID still makes the control directly.
  ASSERT_EQ(plyrlink_create(nullptr, &control), PLYRLINK_OK);
  plyrlink_release(control);
}

TEST(ControlWindow, DeviceChangeTellsTheContainerAndWaits) {
  for (int code : {kDeviceNodesChanged, 0x8000}) {
    SCOPED_TRACE(code);
    ControlRig c;
    // The clock's count is taken after the rig is built, so just the sleep caused by the device
    // change is measured.
    const uint64_t sleptBefore = c.rig.clock.sleptMs();
    const int result = handleDeviceChange(*c.ctrl, code);
    const bool changed = code == kDeviceNodesChanged;
    EXPECT_EQ(result, changed ? 1 : 0);
    // The first message goes out for both codes, the second just for changed device nodes, which
    // also doubles the wait from 4000 to 8000 ms.
    std::vector<std::string> expected = {"norvik: Event occured!!"};
    if (changed) expected.push_back("norvik: Device is changed");
    EXPECT_EQ(c.events.messages(), expected);
    EXPECT_EQ(c.rig.clock.sleptMs() - sleptBefore, changed ? 8000u : 4000u);
  }
}

TEST(ControlWindow, DrawingStretchesThePictureOverWhite) {
  // The buffer has 40 rows but 32 are drawn; the 8 zeroed rows below reveal any write past the
  // end.
  std::vector<uint32_t> pixels(64 * 40, 0);
  ASSERT_TRUE(drawControl(pixels.data(), 64, 32, 64));
  EXPECT_EQ(pixels[0], 0xFFFFFFFFu);
  EXPECT_EQ(pixels[63], 0xFFFFFFFFu);
  const uint32_t centre = pixels[16 * 64 + 32];
  EXPECT_NE(centre, 0xFFFFFFFFu);
  // Twice as wide: each picture column covers two pixels.
  EXPECT_EQ(pixels[3 * 64 + 40], pixels[3 * 64 + 41]);
  EXPECT_EQ(pixels[32 * 64], 0u);  // below the drawn rows nothing changed
  // A row length of 10 pixels can't hold a width of 64, so the call is refused.
  EXPECT_FALSE(drawControl(pixels.data(), 64, 32, 10));
  EXPECT_FALSE(drawControl(nullptr, 64, 32, 64));
}

}  // namespace
