// The dispatch interface: names, numbers, type information and what Invoke refuses.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ControlRig.h"
#include "automation/Guids.h"

using namespace plyrlink;
using namespace plyrtest;

namespace {

// Looks names up in lower, upper and mixed case. AboutBox has the negative number that ActiveX
// reserves for it, so a negative DISPID is not by itself an error.
TEST(Dispatch, NamesMapToTheirNumbersWhateverTheCase) {
  ControlRig c;
  const std::pair<const char*, Dispid> names[] = {{"LPTID", 1},
                                                  {"contimeout", 2},
                                                  {"RenameTimeOut", 11},
                                                  {"ECP", 13},
                                                  {"StationDate", 40},
                                                  {"CodePage", 44},
                                                  {"FormatExternalMemory", 45},
                                                  {"GETFILENAMEININTERNALMEMORY", 55},
                                                  {"Stop", 72},
                                                  {"IsDirectory", 102},
                                                  {"SendKey", 109},
                                                  {"Connect", 126},
                                                  {"Disconnect", 127},
                                                  {"AboutBox", -552}};
  for (const auto& [name, expected] : names) {
    Dispid found = 0;
    EXPECT_EQ(c.ctrl->GetIDsOfNames(name, found), DispStatus::Ok) << name;
    EXPECT_EQ(found, expected) << name;
  }
  // An event name and the mere beginning of a method name are both unknown: names must match in
  // full, and events can't be looked up as members. A failed lookup also sets the output to
  // kDispidUnknown.
  Dispid found = 0;
  EXPECT_EQ(c.ctrl->GetIDsOfNames("OnError", found), DispStatus::UnknownName);
  EXPECT_EQ(c.ctrl->GetIDsOfNames("Refresh", found), DispStatus::UnknownName);
  EXPECT_EQ(found, kDispidUnknown);
}

TEST(Dispatch, TypeInformationListsEveryMemberOnce) {
  const auto properties = CTunelinkCtrl::typeInfo(MemberKind::Property);
  const auto methods = CTunelinkCtrl::typeInfo(MemberKind::Method);
  const auto events = CTunelinkCtrl::typeInfo(MemberKind::Event);
  EXPECT_EQ(properties.size(), 40u);
  EXPECT_EQ(methods.size(), 81u);  // the 79 published and our two directory listings
  EXPECT_EQ(events.size(), 8u);
  // insert reports false in second for a number already present. Properties and methods share one
  // set because Invoke takes both by number; events belong to their own interface and are left
  // out.
  std::set<Dispid> seen;
  for (const auto* list : {&properties, &methods})
    for (const MemberDescription& m : *list) EXPECT_TRUE(seen.insert(m.dispid).second) << m.name;

  // The map points into the three lists above, which live until the end of the test.
  std::map<std::string_view, const MemberDescription*> byName;
  for (const auto* list : {&properties, &methods, &events})
    for (const MemberDescription& m : *list) byName[m.name] = &m;
  // at throws for a missing name, where operator[] would insert a null pointer that is then
  // dereferenced.
  const MemberDescription& date = *byName.at("GetFileDateInExternalMemory");
  EXPECT_EQ(date.dispid, 62);
  EXPECT_EQ(date.type, ParamType::Bool);
  // Checked with ASSERT because the indexing below would run past the end of a shorter list.
  ASSERT_EQ(date.params.size(), 4u);
  EXPECT_EQ(date.params[0].name, "Count");
  EXPECT_FALSE(date.params[0].byRef);
  EXPECT_EQ(date.params[3].name, "Day");
  EXPECT_EQ(date.params[3].type, ParamType::I2);
  EXPECT_TRUE(date.params[3].byRef);
  const MemberDescription& open = *byName.at("OpenStreamInInternalMemory");
  ASSERT_EQ(open.params.size(), 10u);
  EXPECT_EQ(open.params[9].name, "intStoredSize");
  EXPECT_EQ(open.params[9].type, ParamType::I4);
  EXPECT_TRUE(open.params[9].byRef);
  const MemberDescription& onSend = *byName.at("OnSend");
  EXPECT_EQ(onSend.dispid, 4);
  ASSERT_EQ(onSend.params.size(), 3u);
  EXPECT_EQ(onSend.params[2].name, "floatBPS");
  EXPECT_EQ(onSend.params[2].type, ParamType::R8);
  EXPECT_EQ(byName.at("PlayerMode")->type, ParamType::I2);
  EXPECT_EQ(byName.at("GetFileAttrInExternalMemory")->type, ParamType::I2);
}

TEST(Dispatch, MalformedCallsAreRefusedWithoutRunningTheMember) {
  ControlRig c;
  Variant result;
  // Each row breaks one rule. For example, 70000 is above 32767, the largest short, so IsDirectory
  // refuses it with TypeMismatch, although an I4 that fits is accepted. The text "16" is refused
  // too, since strings aren't parsed as numbers.
  struct Case {
    const char* what;
    Dispid dispid;
    InvokeKind kind;
    std::vector<Variant> args;
    DispStatus expected;
  } cases[] = {
      {"unknown number", 500, InvokeKind::Method, {}, DispStatus::MemberNotFound},
      {"event number", 10, InvokeKind::Method, {}, DispStatus::MemberNotFound},
      {"missing argument", id::IsDirectory, InvokeKind::Method, {}, DispStatus::BadParamCount},
      {"text for a number",
       id::IsDirectory,
       InvokeKind::Method,
       {text("16")},
       DispStatus::TypeMismatch},
      {"number too large for short",
       id::IsDirectory,
       InvokeKind::Method,
       {i4(70000)},
       DispStatus::TypeMismatch},
      {"put to a method", id::Stop, InvokeKind::PropertyPut, {i4(1)}, DispStatus::WrongKind},
      {"put without value", id::Retry, InvokeKind::PropertyPut, {}, DispStatus::BadParamCount},
      {"output not by reference",
       id::GetFileDateInExternalMemory,
       InvokeKind::Method,
       {i4(0), i2(0), i2(0), i2(0)},
       DispStatus::TypeMismatch},
  };
  // The row isn't const because Invoke takes arguments it may write outputs to.
  for (Case& k : cases) {
    EXPECT_EQ(c.ctrl->Invoke(k.dispid, k.kind, k.args, result), k.expected) << k.what;
  }
  // No frame reached the player, so the checks come before a member does any work there.
  EXPECT_EQ(c.commandsSeen(), 0u);
}

// A put or an argument may come in another numeric type: the double 2.0 is stored as the I4 2, the
// I4 0 as FALSE, and the I4 16 is narrowed to a short. 16 is the directory bit of a FAT attribute,
// hence TRUE.
TEST(Dispatch, NumbersConvertToTheDeclaredType) {
  ControlRig c;
  c.put(id::Retry, Variant::r8(2.0));
  EXPECT_EQ(c.get(id::Retry), i4(2));
  c.put(id::ECP, i4(0));
  EXPECT_EQ(c.get(id::ECP), yes(false));
  EXPECT_EQ(c.call(id::IsDirectory, {i4(16)}), yes(true));
}

// A conversion that can't be made gives an empty result, not a clipped value: 40000 doesn't fit an
// I2. Doubles are rounded, not cut, so 2.6 becomes 3; a number other than zero becomes TRUE; and
// text and numbers don't convert into each other.
TEST(VariantTest, ConversionsKeepValuesThatFit) {
  EXPECT_EQ(Variant::i4(-5).convertedTo(VarType::I2), Variant::i2(-5));
  EXPECT_EQ(Variant::boolean(true).convertedTo(VarType::I4), Variant::i4(1));
  EXPECT_EQ(Variant::i2(7).convertedTo(VarType::Bool), Variant::boolean(true));
  EXPECT_EQ(Variant::r8(2.6).convertedTo(VarType::I4), Variant::i4(3));
  EXPECT_FALSE(Variant::i4(40000).convertedTo(VarType::I2));
  EXPECT_FALSE(Variant::string("1").convertedTo(VarType::I4));
  EXPECT_FALSE(Variant::i4(1).convertedTo(VarType::String));
  // A plain byte list becomes a one-dimensional array with lower bound 0 and 3 elements.
  EXPECT_EQ(Variant::bytes({1, 2, 3}).asBytes()->bounds, (std::vector<ArrayBound>{{0, 3}}));
}

}  // namespace

namespace {

// Containers find the classes and interfaces by these; each is a distinct, well-formed GUID.
TEST(Dispatch, IdentifiersAreDistinctGuids) {
  const Guid guids[] = {kTypeLibraryGuid, kDispatchInterfaceGuid, kEventInterfaceGuid,
                        kControlClassGuid, kPropertyPageClassGuid};
  std::set<std::string_view> seen;
  for (const Guid& g : guids) {
    EXPECT_TRUE(seen.insert(g.text).second) << g.text;
    // 32 hexadecimal digits, 4 dashes and 2 braces make 38 characters. ASSERT stops here on
    // another length, before the fixed positions below are indexed.
    ASSERT_EQ(g.text.size(), 38u) << g.text;
    EXPECT_EQ(g.text.front(), '{');
    EXPECT_EQ(g.text.back(), '}');
    // After the brace come groups of 8, 4, 4 and 4 digits, which puts the dashes at 9, 14, 19 and
    // 24.
    for (size_t i : {9u, 14u, 19u, 24u}) EXPECT_EQ(g.text[i], '-') << g.text;
  }
  EXPECT_EQ(kTypeLibraryName, "TUNELINKVECPLib");
  EXPECT_EQ(kDispatchInterfaceName, "_DTunelinkvECP");
  EXPECT_EQ(kEventInterfaceName, "_DTunelinkvECPEvents");
}

}  // namespace
