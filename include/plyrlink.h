/* The player control for any container: create it, call its members by DISPID, receive its
 * events, release it. Strings cross as UTF-8; no exception ever leaves these functions.
 * plyrlink_members.h names the DISPIDs.
 *
 * Threads. A control may be called from any thread. Calls that may run at any time, also while
 * another thread is inside a call of the same control:
 *   - plyrlink_invoke of the method Stop (it ends a running member at its next check);
 *   - plyrlink_invoke of a property get or put (a put made while a member runs on another thread
 *     changes the property at once; the running member takes the new value the next time it
 *     reads it, for Retry at its next attempt);
 *   - plyrlink_get_ids_of_names, plyrlink_draw, plyrlink_advise and plyrlink_unadvise.
 * Every other call (methods, save, load, set_site, device_change, show_property_page) waits for
 * the one running on another thread to end: one at a time per control. The controls of a process
 * share the link to the player, so their members that may use it also take turns. A call made
 * from inside an event handler, on the thread that fired the event, runs at once.
 * plyrlink_release must not overlap any other call on the same control.
 *
 * Events fire synchronously on the thread that runs the member, to the callbacks advised on that
 * control only. Once plyrlink_unadvise returns, its callback is not called again (a delivery
 * under way on another thread is waited for, so do not unadvise from a thread the handler waits
 * on). A handler may unadvise itself or another callback. */
#ifndef PLYRLINK_H
#define PLYRLINK_H

#include <stdint.h>

/* The functions this library exports; everything else in it is hidden. */
#if defined(__GNUC__) || defined(__clang__)
#define PLYRLINK_API __attribute__((visibility("default")))
#else
#define PLYRLINK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the plyrlink_ functions. */
#define PLYRLINK_OK 0
#define PLYRLINK_E_UNKNOWNNAME 1
#define PLYRLINK_E_MEMBERNOTFOUND 2
#define PLYRLINK_E_WRONGKIND 3
#define PLYRLINK_E_BADPARAMCOUNT 4
#define PLYRLINK_E_TYPEMISMATCH 5
#define PLYRLINK_E_FAILED 6
#define PLYRLINK_E_INVALIDARG 7
#define PLYRLINK_E_NOCLASS 8
#define PLYRLINK_E_BUFFERTOOSMALL 9

/* Results of the registration functions. */
#define PLYRLINK_S_OK 0
#define PLYRLINK_S_FALSE 1
#define PLYRLINK_SELFREG_E_TYPELIB ((int32_t)0x80040200u)
#define PLYRLINK_SELFREG_E_CLASS ((int32_t)0x80040201u)

/* How a member is called. */
#define PLYRLINK_METHOD 1
#define PLYRLINK_PROPERTYGET 2
#define PLYRLINK_PROPERTYPUT 4

/* Variant types; PLYRLINK_BYREF marks an argument that receives an output. */
#define PLYRLINK_VT_EMPTY 0
#define PLYRLINK_VT_I2 1
#define PLYRLINK_VT_I4 2
#define PLYRLINK_VT_BOOL 3
#define PLYRLINK_VT_R8 4
#define PLYRLINK_VT_STRING 5
#define PLYRLINK_VT_BYTES 6
#define PLYRLINK_BYREF 0x100

typedef struct plyrlink_bound {
  int32_t lower_bound;
  uint32_t elements;
} plyrlink_bound;

/* One value. I2, I4 and BOOL (0 or 1) use i4, R8 uses r8, STRING uses str (NUL-terminated
 * UTF-8), BYTES uses bytes with dims dimensions in bounds (all elements, first dimension
 * varying slowest). Strings and arrays the control hands out stay valid until the next
 * plyrlink_invoke of the same thread on the same control or its release (results, outputs), or
 * until the event callback returns (event arguments). */
typedef struct plyrlink_variant {
  int32_t type;
  int32_t i4;
  double r8;
  const char* str;
  const uint8_t* bytes;
  const plyrlink_bound* bounds;
  uint32_t dims;
} plyrlink_variant;

typedef struct plyrlink_control plyrlink_control;

/* Called for every event, synchronously on the thread that runs the member. */
typedef void (*plyrlink_event_callback)(void* context, int32_t dispid, const plyrlink_variant* args,
                                        uint32_t count);

/* A new control. progid names a registered class (found through the registry file); null or
 * "PLYRLINK.PlyrlinkCtrl.1" when unregistered creates this library's control directly. */
PLYRLINK_API int32_t plyrlink_create(const char* progid, plyrlink_control** control);
PLYRLINK_API void plyrlink_release(plyrlink_control* control);

PLYRLINK_API int32_t plyrlink_get_ids_of_names(plyrlink_control* control, const char* name,
                                               int32_t* dispid);
/* Arguments in their declared order; outputs are written into the by-reference ones. */
PLYRLINK_API int32_t plyrlink_invoke(plyrlink_control* control, int32_t dispid, int32_t kind,
                                     plyrlink_variant* args, uint32_t count,
                                     plyrlink_variant* result);
/* cookie (may be null) receives the number that plyrlink_unadvise takes. */
PLYRLINK_API int32_t plyrlink_advise(plyrlink_control* control, plyrlink_event_callback callback,
                                     void* context, int32_t* cookie);
PLYRLINK_API int32_t plyrlink_unadvise(plyrlink_control* control, int32_t cookie);

/* Shows a message box of the control (a text and a caption, UTF-8); without a site the control
 * writes its messages to stderr. A null callback removes the site. */
typedef void (*plyrlink_message_callback)(void* context, const char* text, const char* caption);
PLYRLINK_API int32_t plyrlink_set_site(plyrlink_control* control,
                                       plyrlink_message_callback callback, void* context);

/* The persisted properties as the binary block; length receives the size needed. */
PLYRLINK_API int32_t plyrlink_save(plyrlink_control* control, uint8_t* buffer, uint32_t capacity,
                                   uint32_t* length);
PLYRLINK_API int32_t plyrlink_load(plyrlink_control* control, const uint8_t* block,
                                   uint32_t length);
/* A device event forwarded by the host; the result is what the control answers. */
PLYRLINK_API int32_t plyrlink_device_change(plyrlink_control* control, int32_t event_code);
/* The USB players the control looks for, for a host that watches devices come and go: each entry
 * is the vendor id in the high 16 bits and the product id in the low 16 bits, the built-in table
 * followed by PLYRLINK_USB_IDS. count receives the number of entries; PLYRLINK_E_BUFFERTOOSMALL
 * when capacity is smaller (ids may then be null). */
PLYRLINK_API int32_t plyrlink_usb_device_table(uint32_t* ids, uint32_t capacity, uint32_t* count);
/* Draws the control into 32-bit pixels (0xAARRGGBB), stride in pixels. */
PLYRLINK_API int32_t plyrlink_draw(plyrlink_control* control, uint32_t* pixels, int32_t width,
                                   int32_t height, int32_t stride);

/* The "Properties" verb: opens the control's property page. */
PLYRLINK_API int32_t plyrlink_show_property_page(plyrlink_control* control);

/* The class factory DllGetClassObject hands out. */
typedef struct plyrlink_class_factory {
  int32_t (*create_instance)(plyrlink_control** control);
} plyrlink_class_factory;

PLYRLINK_API int32_t DllRegisterServer(void);
PLYRLINK_API int32_t DllUnregisterServer(void);
/* clsid as "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}". */
PLYRLINK_API int32_t DllGetClassObject(const char* clsid, const plyrlink_class_factory** factory);
/* PLYRLINK_S_OK when no control of this module is alive. */
PLYRLINK_API int32_t DllCanUnloadNow(void);

#ifdef __cplusplus
}
#endif

#endif
