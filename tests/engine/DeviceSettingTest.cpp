// PLYRLINK_DEVICE as the library reads it: the valid forms choose the real hardware or the
// simulated player; anything else is refused with a text that lists the valid forms.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/DeviceSetting.h"

namespace {

using plyrlink::DeviceSetting;
using Kind = DeviceSetting::Kind;

// Runs setting strings through parseDeviceSetting and checkModel and compares the resulting
// DeviceSetting field by field. The first test is a table over the parser alone; the second hands
// the parsed setting on to checkModel, which changes it in place. A refusal is not thrown: it
// shows as the kind Invalid together with an error text. Only strings are involved, so the folders
// named in the tables need not exist.
struct SettingCase {
  const char* value;
  Kind kind;
  std::string dir;
  std::string model;
  bool virtualTime;
  std::string errorNames;  // a part of the error text: what is wrong
};

// Null and an empty string both choose the hardware. Options may come in either order but each at
// most once, and the "sim:" prefix must be in lower case. A trailing comma opens one more option,
// which is empty, so "sim:/tmp/p," is refused as unknown option ''.
TEST(DeviceSettingTest, ReadsTheValidFormsAndRefusesTheRest) {
  const SettingCase cases[] = {
      {nullptr, Kind::Hardware, "", "QX-48V", false, ""},
      {"", Kind::Hardware, "", "QX-48V", false, ""},
      {"sim:/tmp/p", Kind::Simulated, "/tmp/p", "QX-48V", false, ""},
      {"sim:/tmp/p,model=QX-RA", Kind::Simulated, "/tmp/p", "QX-RA", false, ""},
      {"sim:/tmp/p,clock=virtual", Kind::Simulated, "/tmp/p", "QX-48V", true, ""},
      {"sim:/tmp/p,model=KLB,clock=virtual", Kind::Simulated, "/tmp/p", "KLB", true, ""},
      {"sim:/tmp/p,clock=virtual,model=KLB", Kind::Simulated, "/tmp/p", "KLB", true, ""},
      {"sim:rel dir", Kind::Simulated, "rel dir", "QX-48V", false, ""},
      {"simulator:/tmp/p", Kind::Invalid, "", "", false, "'simulator:/tmp/p' is not understood"},
      {"usb", Kind::Invalid, "", "", false, "'usb' is not understood"},
      {"SIM:/tmp/p", Kind::Invalid, "", "", false, "'SIM:/tmp/p' is not understood"},
      {"sim:", Kind::Invalid, "", "", false, "names no folder"},
      {"sim:,model=KLB", Kind::Invalid, "", "", false, "names no folder"},
      {"sim:/tmp/p,clok=virtual", Kind::Invalid, "", "", false, "unknown option 'clok=virtual'"},
      {"sim:/tmp/p,clock=real", Kind::Invalid, "", "", false, "unknown option 'clock=real'"},
      {"sim:/tmp/p,", Kind::Invalid, "", "", false, "unknown option ''"},
      {"sim:/tmp/p,model=", Kind::Invalid, "", "", false, "names no model"},
      {"sim:/tmp/p,model=KLB,model=QX-RA", Kind::Invalid, "", "", false, "given twice"},
      {"sim:/tmp/p,clock=virtual,clock=virtual", Kind::Invalid, "", "", false, "given twice"},
  };
  for (const SettingCase& c : cases) {
    // A std::string must not be built from a null pointer, so the unset row gets a readable label.
    const std::string shown = c.value ? c.value : "(unset)";
    const DeviceSetting setting = plyrlink::parseDeviceSetting(c.value);
    // Ends the test on a wrong kind, because the checks below choose their branch by the expected
    // kind.
    ASSERT_EQ(setting.kind, c.kind) << shown << ": " << setting.error;
    // Folder, model and clock are compared for simulated rows only; elsewhere those columns are
    // filler.
    if (c.kind == Kind::Simulated) {
      EXPECT_EQ(setting.dir, c.dir) << shown;
      EXPECT_EQ(setting.model, c.model) << shown;
      EXPECT_EQ(setting.virtualTime, c.virtualTime) << shown;
    }
    if (c.kind == Kind::Invalid) {
      EXPECT_NE(setting.error.find(c.errorNames), std::string::npos) << setting.error;
      EXPECT_NE(setting.error.find("sim:DIR,model=NAME"), std::string::npos) << setting.error;
      EXPECT_NE(setting.error.find("unset for the real player"), std::string::npos)
          << setting.error;
    } else {
      EXPECT_EQ(setting.error, "") << shown;
    }
  }
}

// The model must match a known name exactly: "qx-ra" fails on case and "QX-R" on being a mere
// prefix. "sim:/p" passes because the parser fills in QX-48V, which is in the list.
TEST(DeviceSettingTest, AModelThePlayerCannotBeIsRefusedWithTheModels) {
  const std::vector<std::string> known = {"QX-48V", "QX-RA", "KLB"};
  const std::pair<const char*, bool> cases[] = {
      {"sim:/p", true},
      {"sim:/p,model=QX-RA", true},
      {"sim:/p,model=XYZ", false},
      {"sim:/p,model=qx-ra", false},
      {"sim:/p,model=QX-R", false},
  };
  for (const auto& [value, valid] : cases) {
    DeviceSetting setting = plyrlink::parseDeviceSetting(value);
    plyrlink::checkModel(setting, known);
    EXPECT_EQ(setting.kind, valid ? Kind::Simulated : Kind::Invalid) << value;
    if (!valid) {
      EXPECT_NE(setting.error.find("unknown model"), std::string::npos) << setting.error;
      EXPECT_NE(setting.error.find("QX-48V, QX-RA, KLB"), std::string::npos) << setting.error;
    }
  }
  // A hardware setting passes through checkModel with its kind unchanged.
  DeviceSetting hardware = plyrlink::parseDeviceSetting(nullptr);
  plyrlink::checkModel(hardware, known);
  EXPECT_EQ(hardware.kind, Kind::Hardware);
}

}  // namespace
