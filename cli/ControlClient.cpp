/*
 * Turns typed C++ calls into calls of the control's dispatch interface through the C ABI. Values
 * are packed into tagged variants in CallArgs, the member's name is looked up as a DISPID, and
 * invoke makes the call and either hands back the result variant or throws DispatchError; the
 * call, put and get methods choose the kind of call and read the field they need. Events and
 * message boxes travel the other way: the control calls two free functions whose context pointer
 * is the console given to create. create has to succeed first, because the later calls pass on the
 * handle it stores.
 */
#include "ControlClient.h"

#include "ConsoleNotifications.h"
#include "plyrlink_members.h"

namespace plyr {

namespace {
constexpr int32_t kOnError = PLYRLINK_EVENT_OnError;
constexpr int32_t kOnMessage = PLYRLINK_EVENT_OnMessage;
constexpr int32_t kOnReceive = PLYRLINK_EVENT_OnReceive;
constexpr int32_t kOnSend = PLYRLINK_EVENT_OnSend;
constexpr int32_t kOnCopy = PLYRLINK_EVENT_OnCopy;

// The braces zero the variant before its type is set, so an output argument starts at 0.
plyrlink_variant typed(int32_t type) {
  plyrlink_variant v{};
  v.type = type;
  return v;
}

std::string textOf(const plyrlink_variant& v) { return v.str ? v.str : ""; }

// A count travels in the signed i4, so one above 2147483647 arrives negative; the cast restores
// it, e.g. -1 becomes 4294967295.
uint32_t countOf(const plyrlink_variant& v) { return static_cast<uint32_t>(v.i4); }

// Runs on the thread of the member that fires the event, while the member runs.
void onEvent(void* context, int32_t dispid, const plyrlink_variant* args, uint32_t count) {
  auto& console = *static_cast<ConsoleNotifications*>(context);
  // Each branch checks count before it indexes args; an event with too few arguments or another
  // DISPID is dropped.
  if (dispid == kOnError && count >= 2) {
    console.onError(args[0].i4, textOf(args[1]));
  } else if (dispid == kOnMessage && count >= 1) {
    console.onMessage(textOf(args[0]));
  } else if ((dispid == kOnReceive || dispid == kOnSend || dispid == kOnCopy) && count >= 3) {
    // The three transfer events share one layout: current count, total count, then a
    // floating-point value in r8.
    const uint32_t current = countOf(args[0]), total = countOf(args[1]);
    if (dispid == kOnReceive) console.onReceived(current, total, args[2].r8);
    if (dispid == kOnSend) console.onSent(current, total, args[2].r8);
    if (dispid == kOnCopy) console.onCopied(current, total, args[2].r8);
  }
}

void onMessageBox(void* context, const char* text, const char* caption) {
  static_cast<ConsoleNotifications*>(context)->showMessage(text ? text : "",
                                                           caption ? caption : "");
}
}  // namespace

CallArgs& CallArgs::text(const std::string& value) {
  plyrlink_variant v = typed(PLYRLINK_VT_STRING);
  // The variant keeps a bare pointer into the stored copy. A deque leaves its existing elements in
  // place when it grows at the end; a vector would move the strings and leave earlier arguments
  // dangling.
  v.str = texts_.emplace_back(value).c_str();
  values_.push_back(v);
  return *this;
}

CallArgs& CallArgs::i4(int32_t value) {
  plyrlink_variant v = typed(PLYRLINK_VT_I4);
  v.i4 = value;
  values_.push_back(v);
  return *this;
}

CallArgs& CallArgs::i2(int16_t value) {
  plyrlink_variant v = typed(PLYRLINK_VT_I2);
  v.i4 = value;
  values_.push_back(v);
  return *this;
}

CallArgs& CallArgs::boolean(bool value) {
  plyrlink_variant v = typed(PLYRLINK_VT_BOOL);
  v.i4 = value ? 1 : 0;
  values_.push_back(v);
  return *this;
}

CallArgs& CallArgs::outputI2() {
  // The slot itself receives the value. Positions count all arguments from 0, so after
  // text(...).outputI2() the output is read with outputI2(1).
  values_.push_back(typed(PLYRLINK_VT_I2 | PLYRLINK_BYREF));
  return *this;
}

int16_t CallArgs::outputI2(size_t position) const {
  return static_cast<int16_t>(values_.at(position).i4);
}

ControlClient::~ControlClient() {
  if (control_) plyrlink_release(control_);
}

// Stops at the first step that fails and returns its code; a control that was already made stays
// in control_ for the destructor to release. The address of console is handed to the control
// twice, so console has to outlive the events and message boxes.
int32_t ControlClient::create(ConsoleNotifications& console) {
  const int32_t created = plyrlink_create(kProgId, &control_);
  if (created != PLYRLINK_OK) return created;
  const int32_t advised = plyrlink_advise(control_, onEvent, &console, nullptr);
  if (advised != PLYRLINK_OK) return advised;
  return plyrlink_set_site(control_, onMessageBox, &console);
}

// Asks the control once per name and answers from dispids_ afterwards. A failed lookup throws
// before the emplace, so it is not remembered.
int32_t ControlClient::dispid(const std::string& name) {
  if (const auto known = dispids_.find(name); known != dispids_.end()) return known->second;
  int32_t id = 0;
  if (const int32_t status = plyrlink_get_ids_of_names(control_, name.c_str(), &id))
    throw DispatchError("the control has no member " + name + " (" + std::to_string(status) + ")");
  dispids_.emplace(name, id);
  return id;
}

// args may be null, as for a property read. The control gets a pointer to the caller's own
// variants, which is how outputs come back in args.
plyrlink_variant ControlClient::invoke(const std::string& member, int32_t kind, CallArgs* args) {
  plyrlink_variant result{};
  const int32_t status =
      plyrlink_invoke(control_, dispid(member), kind, args ? args->data() : nullptr,
                      args ? args->count() : 0, &result);
  if (status != PLYRLINK_OK)
    throw DispatchError("the control refused the call of " + member + " (" +
                        std::to_string(status) + ")");
  return result;
}

void ControlClient::stopFromAnyThread() {
  plyrlink_variant ignored{};
  // Uses the fixed DISPID instead of dispid(), since the thread running a member may be changing
  // the dispids_ map. The status is dropped, so nothing is thrown here.
  plyrlink_invoke(control_, PLYRLINK_DISPID_Stop, PLYRLINK_METHOD, nullptr, 0, &ignored);
}

bool ControlClient::callBool(const std::string& member, CallArgs args) {
  // args is this method's own copy, so outputs written into it are lost on return; a caller who
  // needs them uses callWithOutputs.
  return callWithOutputs(member, args);
}

bool ControlClient::callWithOutputs(const std::string& member, CallArgs& args) {
  return invoke(member, PLYRLINK_METHOD, &args).i4 != 0;
}

int32_t ControlClient::callLong(const std::string& member, CallArgs args) {
  return invoke(member, PLYRLINK_METHOD, &args).i4;
}

int16_t ControlClient::callShort(const std::string& member, CallArgs args) {
  return static_cast<int16_t>(invoke(member, PLYRLINK_METHOD, &args).i4);
}

std::string ControlClient::callText(const std::string& member, CallArgs args) {
  return textOf(invoke(member, PLYRLINK_METHOD, &args));
}

void ControlClient::putLong(const std::string& property, int32_t value) {
  CallArgs args;
  args.i4(value);
  invoke(property, PLYRLINK_PROPERTYPUT, &args);
}

void ControlClient::putBool(const std::string& property, bool value) {
  CallArgs args;
  args.boolean(value);
  invoke(property, PLYRLINK_PROPERTYPUT, &args);
}

void ControlClient::putText(const std::string& property, const std::string& value) {
  CallArgs args;
  args.text(value);
  invoke(property, PLYRLINK_PROPERTYPUT, &args);
}

int32_t ControlClient::getLong(const std::string& property) {
  return invoke(property, PLYRLINK_PROPERTYGET, nullptr).i4;
}

bool ControlClient::getBool(const std::string& property) {
  return invoke(property, PLYRLINK_PROPERTYGET, nullptr).i4 != 0;
}

std::string ControlClient::getText(const std::string& property) {
  return textOf(invoke(property, PLYRLINK_PROPERTYGET, nullptr));
}

}  // namespace plyr
