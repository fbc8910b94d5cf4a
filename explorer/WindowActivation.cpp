/*
 * Asks the window manager to activate a window by sending a client message to the root window,
 * over an X connection opened and closed within the one call. A check that fails on the way ends
 * the call silently, so the caller never learns the outcome. The replies are freed with std::free
 * because xcb hands them out as malloc'd memory.
 */
#include "WindowActivation.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace explorer {
namespace {

// The source indication of a request on the user's behalf, as a task bar makes it.
constexpr uint32_t kSourceUser = 2;

struct Disconnect {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// The 0 lets the server create an atom it does not know yet, so XCB_ATOM_NONE here means the
// request itself failed.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// For a window that is gone the server sends an error instead of a reply, which arrives here as
// null.
bool exists(xcb_connection_t* connection, xcb_window_t window) {
  const xcb_get_window_attributes_cookie_t cookie = xcb_get_window_attributes(connection, window);
  std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
      xcb_get_window_attributes_reply(connection, cookie, nullptr), &std::free);
  return reply != nullptr;
}

}  // namespace

void bringWindowToFront(uint32_t window) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') return;
  int screenNumber = 0;
  std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(nullptr, &screenNumber));
  // xcb_connect returns an object even when it fails, so the error is asked for here and
  // Disconnect still releases it.
  if (xcb_connection_has_error(connection.get()) != 0) return;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  // A display of ":0.1" gives screenNumber 1, so one step reaches the second screen.
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0 || !exists(connection.get(), window)) return;
  const xcb_atom_t activeWindow = atom(connection.get(), "_NET_ACTIVE_WINDOW");
  if (activeWindow == XCB_ATOM_NONE) return;

  xcb_client_message_event_t request{};
  request.response_type = XCB_CLIENT_MESSAGE;
  request.format = 32;
  request.window = window;
  request.type = activeWindow;
  request.data.data32[0] = kSourceUser;
  request.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(connection.get(), 0, screens.data->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&request));
  // A round trip before the connection closes: a server that sees the close first may drop the
  // request still waiting in its buffer.
  std::free(
      xcb_get_input_focus_reply(connection.get(), xcb_get_input_focus(connection.get()), nullptr));
}

}  // namespace explorer
