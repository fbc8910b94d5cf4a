// Bringing the communication manager's window to the front on an X display: the request reaches
// the window manager as the client message _NET_ACTIVE_WINDOW on the root window, and only for a
// window that exists. Runs on a virtual X display; this test plays the window manager's part by
// listening on the root window.

#include <xcb/xcb.h>

#include <QtTest>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "WindowActivation.h"

namespace {

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};

}  // namespace

class WindowActivationTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void onlyAnExistingWindowIsActivated();
  void withoutDisplayNothingHappens();

 private:
  // The window the next _NET_ACTIVE_WINDOW request names, 0 when none comes in time.
  uint32_t nextActivation();

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_atom_t activeWindow_ = 0;
};

void WindowActivationTest::initTestCase() {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) QSKIP("no X display");
  connection_ = xcb_connect(nullptr, nullptr);
  QVERIFY(xcb_connection_has_error(connection_) == 0);
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
  const char* name = "_NET_ACTIVE_WINDOW";
  std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> atom(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name),
      nullptr));
  QVERIFY(atom);
  activeWindow_ = atom->atom;
}

void WindowActivationTest::cleanupTestCase() {
  if (connection_ != nullptr) xcb_disconnect(connection_);
}

uint32_t WindowActivationTest::nextActivation() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::unique_ptr<xcb_generic_event_t, FreeReply> event(xcb_poll_for_event(connection_));
    if (!event) {
      QTest::qSleep(10);
      continue;
    }
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) continue;
    const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
    if (message->type == activeWindow_) return message->window;
  }
  return 0;
}

void WindowActivationTest::onlyAnExistingWindowIsActivated() {
  const xcb_window_t window = xcb_generate_id(connection_);
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 100, 80, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  const xcb_window_t gone = xcb_generate_id(connection_);
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, gone, root_, 0, 0, 10, 10, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_destroy_window(connection_, gone);
  xcb_map_window(connection_, window);
  // A round trip: both windows are known to the server before the requests come.
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));

  explorer::bringWindowToFront(gone);
  explorer::bringWindowToFront(window);
  // The request for the window that is gone never came: the first one names the live window.
  QCOMPARE(nextActivation(), window);
  xcb_destroy_window(connection_, window);
  xcb_flush(connection_);
}

void WindowActivationTest::withoutDisplayNothingHappens() {
  const xcb_window_t window = xcb_generate_id(connection_);
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 100, 80, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  const QByteArray display = qgetenv("DISPLAY");
  qunsetenv("DISPLAY");
  explorer::bringWindowToFront(window);
  qputenv("DISPLAY", display);
  explorer::bringWindowToFront(root_);
  QCOMPARE(nextActivation(), root_);
  xcb_destroy_window(connection_, window);
  xcb_flush(connection_);
}

QTEST_GUILESS_MAIN(WindowActivationTest)
#include "WindowActivationTest.moc"
