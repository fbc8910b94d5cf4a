// The C ABI of plyrlink.h. Every function catches whatever the control throws; a control made by
// another module (found through the registry file) is served by that module's functions.

#include <dlfcn.h>

#include <deque>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ControlDialogs.h"
#include "ControlWindow.h"
#include "Guids.h"
#include "Registration.h"
#include "RegistryFile.h"
#include "TunelinkCtrl.h"
#include "link/backends/BackendSettings.h"
#include "plyrlink.h"

using plyrlink::ArrayBound;
using plyrlink::ByteArray;
using plyrlink::ControlTurn;
using plyrlink::CTunelinkCtrl;
using plyrlink::Variant;
using plyrlink::VarType;

namespace {

// The most elements an incoming array may claim, counted over all its dimensions together; fromC
// refuses a larger one before it reads or allocates anything for the elements.
constexpr uint64_t kMaxArrayElements = uint64_t{1} << 30;

// The functions of the module that made a control.
struct ControlFunctions {
  // A control made by another module is called through this struct as that module laid it out, so
  // the order and signatures here are part of the contract between modules. A member moved or put
  // in the middle would make one module call the wrong function of another.
  void (*release)(plyrlink_control*);
  int32_t (*getIdsOfNames)(plyrlink_control*, const char*, int32_t*);
  int32_t (*invoke)(plyrlink_control*, int32_t, int32_t, plyrlink_variant*, uint32_t,
                    plyrlink_variant*);
  int32_t (*advise)(plyrlink_control*, plyrlink_event_callback, void*, int32_t*);
  int32_t (*unadvise)(plyrlink_control*, int32_t);
  int32_t (*save)(plyrlink_control*, uint8_t*, uint32_t, uint32_t*);
  int32_t (*load)(plyrlink_control*, const uint8_t*, uint32_t);
  int32_t (*deviceChange)(plyrlink_control*, int32_t);
  int32_t (*draw)(plyrlink_control*, uint32_t*, int32_t, int32_t, int32_t);
  int32_t (*showPropertyPage)(plyrlink_control*);
  int32_t (*setSite)(plyrlink_control*, plyrlink_message_callback, void*);
};

// Strings and arrays handed out, kept until the next call of the same thread or the end of an
// event.
struct OutgoingValues {
  // Deques, because emplace_back leaves their existing elements where they are: a pointer already
  // handed out for one argument stays good while the next is added. A vector would move short
  // strings, and their characters with them, when it grows.
  std::deque<std::string> strings;
  std::deque<std::vector<plyrlink_bound>> bounds;
  std::deque<std::vector<uint8_t>> bytes;
};

// Numbers are written into out itself, but strings, bounds and bytes are copied into keep and only
// pointed at, so out is good no longer than keep. A type without a case, such as an empty value,
// passes on its type with all else zero.
void toC(const Variant& v, plyrlink_variant& out, OutgoingValues& keep, bool byRef) {
  out = plyrlink_variant{};
  out.type = static_cast<int32_t>(v.type()) | (byRef ? PLYRLINK_BYREF : 0);
  switch (v.type()) {
    case VarType::I2:
      out.i4 = v.asI2();
      break;
    case VarType::I4:
      out.i4 = v.asI4();
      break;
    case VarType::Bool:
      out.i4 = v.asBool() ? 1 : 0;
      break;
    case VarType::R8:
      out.r8 = v.asR8();
      break;
    case VarType::String:
      out.str = keep.strings.emplace_back(v.asString()).c_str();
      break;
    case VarType::ByteArray: {
      const ByteArray& a = *v.asBytes();
      auto& bounds = keep.bounds.emplace_back();
      for (const ArrayBound& b : a.bounds) bounds.push_back({b.lowerBound, b.elements});
      // Taken only once all bounds are in, since each push_back may move the vector's storage.
      out.bounds = bounds.data();
      out.dims = static_cast<uint32_t>(bounds.size());
      out.bytes = keep.bytes.emplace_back(a.data).data();
      break;
    }
    default:
      break;
  }
}

// False when the value cannot be taken (an array without its elements, an unknown type).
bool fromC(const plyrlink_variant& in, Variant& out) {
  // The flag is split off so that the switch sees the plain type; it is put back on the finished
  // value at the end.
  const bool byRef = (in.type & PLYRLINK_BYREF) != 0;
  switch (in.type & ~PLYRLINK_BYREF) {
    case PLYRLINK_VT_EMPTY:
      out = Variant();
      break;
    case PLYRLINK_VT_I2:
      // Only the low 16 bits are kept: an i4 of 70000 arrives as 4464.
      out = Variant::i2(static_cast<int16_t>(in.i4));
      break;
    case PLYRLINK_VT_I4:
      out = Variant::i4(in.i4);
      break;
    case PLYRLINK_VT_BOOL:
      out = Variant::boolean(in.i4 != 0);
      break;
    case PLYRLINK_VT_R8:
      out = Variant::r8(in.r8);
      break;
    case PLYRLINK_VT_STRING:
      // A null string pointer counts as an empty string, not as an error.
      out = Variant::string(in.str ? in.str : "");
      break;
    case PLYRLINK_VT_BYTES: {
      if (in.dims > 0 && !in.bounds) return false;
      ByteArray array;
      uint64_t elements = 1;
      for (uint32_t d = 0; d < in.dims; ++d) {
        array.bounds.push_back({in.bounds[d].lower_bound, in.bounds[d].elements});
        elements *= in.bounds[d].elements;
        // Checked after every dimension, so the product cannot overflow 64 bits: it is at most
        // 2^30 before it is multiplied by a 32-bit count. Bounds of 65536 by 65536 give 2^32 and
        // are refused at the second dimension.
        if (elements > kMaxArrayElements) return false;
      }
      // The product starts at 1, so an array without dimensions would otherwise claim one element
      // and read a byte that the caller never gave.
      if (in.dims == 0) elements = 0;
      if (elements > 0 && !in.bytes) return false;
      array.data.assign(in.bytes, in.bytes + elements);
      out = Variant::bytes(std::move(array));
      break;
    }
    default:
      return false;
  }
  // Set last, because each case above replaces the whole value and would drop the flag.
  out.setByRef(byRef);
  return true;
}

// Passes the control's events to a C callback. The arguments live in locals of onEvent, so the
// callback must copy what it wants to keep, and what it writes into them goes nowhere.
struct CallbackSink final : plyrlink::EventSink {
  plyrlink_event_callback callback;
  void* context;
  CallbackSink(plyrlink_event_callback cb, void* ctx) : callback(cb), context(ctx) {}
  void onEvent(plyrlink::Dispid event, std::span<const Variant> args) override {
    OutgoingValues keep;
    std::vector<plyrlink_variant> c(args.size());
    for (size_t i = 0; i < args.size(); ++i) toC(args[i], c[i], keep, false);
    callback(context, event, c.data(), static_cast<uint32_t>(c.size()));
  }
};

// Passes the control's messages to a C callback, which is called without a null check: setSite
// gives this site to the control only when there is a callback. The two texts are good only during
// the call.
struct CallbackSite final : plyrlink::ControlSite {
  plyrlink_message_callback callback = nullptr;
  void* context = nullptr;
  void showMessage(const std::string& text, const std::string& caption) override {
    callback(context, text.c_str(), caption.c_str());
  }
};

}  // namespace

struct plyrlink_control {
  // Set once by the module that made the control. The exported functions read nothing else of a
  // control, so it must sit at the same place in every module's version of this struct.
  const ControlFunctions* functions;
  std::unique_ptr<CTunelinkCtrl> ctrl;
  // The values each thread's last call handed out: a Stop or a put on one thread leaves what a
  // running member on another thread hands out alone.
  std::mutex outgoingMutex;
  std::map<std::thread::id, OutgoingValues> outgoing;
  CallbackSite site;

  // Replaces what this thread's previous invoke handed out, which ends the life of those pointers.
  // Moving the deques leaves their elements in place, so the pointers already written for the
  // caller stay good.
  void keepOutgoing(OutgoingValues values) {
    std::lock_guard lock(outgoingMutex);
    outgoing[std::this_thread::get_id()] = std::move(values);
  }
};

namespace {

// Runs the body and turns any exception into PLYRLINK_E_FAILED, since none may cross into a C
// caller.
template <typename F>
int32_t guarded(F&& body) {
  try {
    return body();
  } catch (...) {
    return PLYRLINK_E_FAILED;
  }
}

// The count drops only after the destructor has run, so DllCanUnloadNow does not report the module
// free while a control is still being torn down. It drops even if the destructor throws.
void releaseControl(plyrlink_control* control) {
  try {
    delete control;
  } catch (...) {
  }
  --plyrlink::controlProcessState().liveObjects;
}

int32_t getIdsOfNames(plyrlink_control* control, const char* name, int32_t* dispid) {
  if (!name || !dispid) return PLYRLINK_E_INVALIDARG;
  return guarded([&] { return static_cast<int32_t>(control->ctrl->GetIDsOfNames(name, *dispid)); });
}

int32_t invoke(plyrlink_control* control, int32_t dispid, int32_t kind, plyrlink_variant* args,
               uint32_t count, plyrlink_variant* result) {
  if (count > 0 && !args) return PLYRLINK_E_INVALIDARG;
  if (kind != PLYRLINK_METHOD && kind != PLYRLINK_PROPERTYGET && kind != PLYRLINK_PROPERTYPUT)
    return PLYRLINK_E_INVALIDARG;
  // No ControlTurn is taken here, unlike in save or load, so several threads may reach the
  // control's Invoke at once; the outgoing values are kept by thread for that reason.
  return guarded([&] {
    std::vector<Variant> values(count);
    // All arguments are converted before the control is called, so one bad argument means that
    // nothing was run and the values of the previous call stay good.
    for (uint32_t i = 0; i < count; ++i)
      if (!fromC(args[i], values[i])) return PLYRLINK_E_TYPEMISMATCH;
    Variant value;
    const auto status =
        control->ctrl->Invoke(dispid, static_cast<plyrlink::InvokeKind>(kind), values, value);
    OutgoingValues handedOut;
    // Only arguments passed by reference are written back, and they are written whatever the
    // status. A string or array among them then points at the control's storage instead of the
    // caller's.
    for (uint32_t i = 0; i < count; ++i)
      if (values[i].byRef()) toC(values[i], args[i], handedOut, true);
    if (result) toC(value, *result, handedOut, false);
    // Done last, so an argument may point at what this thread's previous call returned: those
    // values are let go only after the call has used them.
    control->keepOutgoing(std::move(handedOut));
    return static_cast<int32_t>(status);
  });
}

int32_t advise(plyrlink_control* control, plyrlink_event_callback callback, void* context,
               int32_t* cookie) {
  if (!callback) return PLYRLINK_E_INVALIDARG;
  return guarded([&] {
    const int made = control->ctrl->advise(std::make_shared<CallbackSink>(callback, context));
    // The cookie is optional, but it is what unadvise needs to name this connection later.
    if (cookie) *cookie = made;
    return PLYRLINK_OK;
  });
}

int32_t unadvise(plyrlink_control* control, int32_t cookie) {
  return guarded([&] {
    // The caller gets PLYRLINK_OK for whatever cookie it gives, unless the control throws.
    control->ctrl->unadvise(cookie);
    return PLYRLINK_OK;
  });
}

int32_t save(plyrlink_control* control, uint8_t* buffer, uint32_t capacity, uint32_t* length) {
  return guarded([&] {
    const ControlTurn turn(*control->ctrl);
    const std::vector<uint8_t> block = control->ctrl->saveBlock();
    // The length is reported before the size check, so a caller can ask with a null buffer first.
    // With a block of 40 bytes and a capacity of 32, it gets 40 and PLYRLINK_E_BUFFERTOOSMALL, and
    // nothing is copied. The block is built anew on each call, so the second call's result must be
    // checked too.
    if (length) *length = static_cast<uint32_t>(block.size());
    if (!buffer || capacity < block.size()) return PLYRLINK_E_BUFFERTOOSMALL;
    std::copy(block.begin(), block.end(), buffer);
    return PLYRLINK_OK;
  });
}

int32_t load(plyrlink_control* control, const uint8_t* block, uint32_t length) {
  // A null block of length 0 is let through and reaches loadBlock as an empty span.
  if (!block && length > 0) return PLYRLINK_E_INVALIDARG;
  return guarded([&] {
    const ControlTurn turn(*control->ctrl);
    const bool whole = control->ctrl->loadBlock(std::span<const uint8_t>(block, length));
    return whole ? PLYRLINK_OK : PLYRLINK_E_INVALIDARG;
  });
}

int32_t deviceChange(plyrlink_control* control, int32_t code) {
  return guarded([&] {
    const ControlTurn turn(*control->ctrl);
    return plyrlink::handleDeviceChange(*control->ctrl, code);
  });
}

// The control is not used, so no turn is needed and drawing does not wait for a running call.
int32_t draw(plyrlink_control*, uint32_t* pixels, int32_t width, int32_t height, int32_t stride) {
  return plyrlink::drawControl(pixels, width, height, stride) ? PLYRLINK_OK : PLYRLINK_E_INVALIDARG;
}

int32_t showPropertyPage(plyrlink_control* control) {
  return guarded([&] {
    const ControlTurn turn(*control->ctrl);
    plyrlink::showPropertyPage(*control->ctrl);
    return PLYRLINK_OK;
  });
}

int32_t setSite(plyrlink_control* control, plyrlink_message_callback callback, void* context) {
  return guarded([&] {
    const ControlTurn turn(*control->ctrl);
    control->site.callback = callback;
    control->site.context = context;
    // Without a callback the control gets no site at all, which keeps showMessage from calling a
    // null pointer.
    control->ctrl->setSite(callback ? &control->site : nullptr);
    return PLYRLINK_OK;
  });
}

// Filled by position, in the order of ControlFunctions. The compiler would not notice unadvise and
// deviceChange being swapped, as their signatures are the same.
const ControlFunctions kFunctions = {
    releaseControl, getIdsOfNames, invoke, advise,           unadvise, save,
    load,           deviceChange,  draw,   showPropertyPage, setSite};

int32_t createInstance(plyrlink_control** control) {
  if (!control) return PLYRLINK_E_INVALIDARG;
  *control = nullptr;
  // The control is owned by made until it is complete, so a throwing constructor frees it and
  // leaves the caller's pointer null and the count unchanged.
  return guarded([&] {
    auto made = std::make_unique<plyrlink_control>();
    made->functions = &kFunctions;
    made->ctrl = std::make_unique<CTunelinkCtrl>();
    *control = made.release();
    ++plyrlink::controlProcessState().liveObjects;
    return PLYRLINK_OK;
  });
}

const plyrlink_class_factory kControlFactory = {createInstance};

// Compares the files rather than the spelling of their paths, so a symbolic link to a module
// matches it. A path that cannot be looked up gives false.
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

// The class a registered module makes, through that module's own factory.
int32_t createFromModule(const plyrlink::RegisteredClass& registered, plyrlink_control** control) {
  // When the registered module is this one, its factory is asked directly and nothing is loaded.
  if (sameFile(registered.module, plyrlink::thisModulePath())) {
    const plyrlink_class_factory* factory = nullptr;
    const int32_t found = DllGetClassObject(registered.clsid.c_str(), &factory);
    return found == PLYRLINK_S_OK ? factory->create_instance(control) : found;
  }
  // The module stays loaded: its controls may outlive any handle we could keep.
  void* module = dlopen(registered.module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return PLYRLINK_E_NOCLASS;
  // Looked up through the handle, because this module exports a function of the same name.
  auto getClassObject = reinterpret_cast<int32_t (*)(const char*, const plyrlink_class_factory**)>(
      dlsym(module, "DllGetClassObject"));
  const plyrlink_class_factory* factory = nullptr;
  if (!getClassObject || getClassObject(registered.clsid.c_str(), &factory) != PLYRLINK_S_OK ||
      !factory)
    return PLYRLINK_E_NOCLASS;
  // The new control carries its own module's function table, so later calls find their way back
  // there.
  return factory->create_instance(control);
}

}  // namespace

extern "C" {

int32_t plyrlink_create(const char* progid, plyrlink_control** control) {
  if (!control) return PLYRLINK_E_INVALIDARG;
  *control = nullptr;
  return guarded([&] {
    const std::string name = progid ? progid : std::string(plyrlink::kControlProgId);
    // The registry is asked first, even for this control's own ProgID, so a registered module
    // takes precedence over this one. Only when that name is not registered is the control made
    // here.
    if (auto registered = plyrlink::findProgId(plyrlink::registryFilePath(), name))
      return createFromModule(*registered, control);
    if (name != plyrlink::kControlProgId) return PLYRLINK_E_NOCLASS;
    return createInstance(control);
  });
}

void plyrlink_release(plyrlink_control* control) {
  // The control is deleted by the module that allocated it; null is ignored.
  if (control) control->functions->release(control);
}

int32_t plyrlink_get_ids_of_names(plyrlink_control* control, const char* name, int32_t* dispid) {
  // As in the other forwarding functions below, null is refused here, so those in the table can
  // use the control unchecked.
  return control ? control->functions->getIdsOfNames(control, name, dispid) : PLYRLINK_E_INVALIDARG;
}

int32_t plyrlink_invoke(plyrlink_control* control, int32_t dispid, int32_t kind,
                        plyrlink_variant* args, uint32_t count, plyrlink_variant* result) {
  return control ? control->functions->invoke(control, dispid, kind, args, count, result)
                 : PLYRLINK_E_INVALIDARG;
}

int32_t plyrlink_advise(plyrlink_control* control, plyrlink_event_callback callback, void* context,
                        int32_t* cookie) {
  return control ? control->functions->advise(control, callback, context, cookie)
                 : PLYRLINK_E_INVALIDARG;
}

int32_t plyrlink_unadvise(plyrlink_control* control, int32_t cookie) {
  return control ? control->functions->unadvise(control, cookie) : PLYRLINK_E_INVALIDARG;
}

int32_t plyrlink_set_site(plyrlink_control* control, plyrlink_message_callback callback,
                          void* context) {
  return control ? control->functions->setSite(control, callback, context) : PLYRLINK_E_INVALIDARG;
}

int32_t plyrlink_save(plyrlink_control* control, uint8_t* buffer, uint32_t capacity,
                      uint32_t* length) {
  return control ? control->functions->save(control, buffer, capacity, length)
                 : PLYRLINK_E_INVALIDARG;
}

int32_t plyrlink_load(plyrlink_control* control, const uint8_t* block, uint32_t length) {
  return control ? control->functions->load(control, block, length) : PLYRLINK_E_INVALIDARG;
}

int32_t plyrlink_device_change(plyrlink_control* control, int32_t event_code) {
  return control ? control->functions->deviceChange(control, event_code) : PLYRLINK_E_INVALIDARG;
}

int32_t plyrlink_draw(plyrlink_control* control, uint32_t* pixels, int32_t width, int32_t height,
                      int32_t stride) {
  return control ? control->functions->draw(control, pixels, width, height, stride)
                 : PLYRLINK_E_INVALIDARG;
}

int32_t plyrlink_show_property_page(plyrlink_control* control) {
  return control ? control->functions->showPropertyPage(control) : PLYRLINK_E_INVALIDARG;
}

int32_t plyrlink_usb_device_table(uint32_t* ids, uint32_t capacity, uint32_t* count) {
  if (!count) return PLYRLINK_E_INVALIDARG;
  try {
    const std::vector<plyrlink::UsbId> table = plyrlink::usbDeviceTable();
    *count = static_cast<uint32_t>(table.size());
    if (!ids || capacity < table.size()) return PLYRLINK_E_BUFFERTOOSMALL;
    // Each entry packs the vendor into the high half and the product into the low half: 0x1234 and
    // 0x5678 become 0x12345678.
    for (const plyrlink::UsbId& id : table)
      *ids++ = (static_cast<uint32_t>(id.vendor) << 16) | id.product;
    return PLYRLINK_OK;
  } catch (...) {
    return PLYRLINK_E_FAILED;
  }
}

int32_t DllRegisterServer(void) {
  try {
    return plyrlink::registerServer(plyrlink::registryFilePath(), plyrlink::thisModulePath());
  } catch (...) {
    return PLYRLINK_SELFREG_E_TYPELIB;
  }
}

int32_t DllUnregisterServer(void) {
  try {
    return plyrlink::unregisterServer(plyrlink::registryFilePath());
  } catch (...) {
    return PLYRLINK_SELFREG_E_TYPELIB;
  }
}

int32_t DllGetClassObject(const char* clsid, const plyrlink_class_factory** factory) {
  if (!clsid || !factory) return PLYRLINK_E_INVALIDARG;
  *factory = nullptr;
  // An exact text comparison: the same GUID in another letter case is not found.
  if (std::string_view(clsid) != plyrlink::kControlClassGuid.text) return PLYRLINK_E_NOCLASS;
  *factory = &kControlFactory;
  return PLYRLINK_S_OK;
}

int32_t DllCanUnloadNow(void) {
  // Counts controls, not factories: a caller still holding the factory pointer does not keep the
  // module from being reported free.
  return plyrlink::controlProcessState().liveObjects == 0 ? PLYRLINK_S_OK : PLYRLINK_S_FALSE;
}

}  // extern "C"
