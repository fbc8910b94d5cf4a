#include "StartUp.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DeviceChangeForwarder.h"
#include "DeviceWatch.h"
#include "HandOver.h"
#include "HandOverReceiver.h"
#include "MainWindow.h"
#include "NamedLock.h"
#include "Pauser.h"
#include "PlayerControl.h"

namespace explorer {
namespace {

constexpr int kInterlockWaitMs = 5000;
constexpr int kPresenceWaitMs = 500;

// The files a start names, as absolute paths (a launcher's "Open with" gives them so already).
QStringList commandLineFiles(const QStringList& arguments) {
  QStringList files;
  for (const QString& argument : arguments.mid(1))
    if (!argument.isEmpty()) files << QFileInfo(argument).absoluteFilePath();
  return files;
}

// The first instance: the application, its forms and the message loop. presence is let go as
// soon as the loop ends, so that a start made while this process winds down runs at once.
int runFirstInstance(int argc, char* argv[], NamedLock& presence) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("playerexplorer"));
  QApplication::setApplicationDisplayName(QStringLiteral("ZEMO Brell MP3 Explorer"));
  // Ties the windows to the installed launcher entry, whose name is the application title.
  QGuiApplication::setDesktopFileName(QStringLiteral("playerexplorer"));
  QString error;
  std::unique_ptr<PlayerControl> control = PlayerControl::create(&error);
  if (!control) {
    QMessageBox::critical(nullptr, QStringLiteral("playerexplorer"), error);
    return 1;
  }
  RealPauser pauser;
  MainWindow window(*control, pauser);
  // The control's own form: never shown, kept for the program's life.
  QWidget controlForm;
  controlForm.setObjectName(QStringLiteral("ControlFrm"));
  DeviceChangeForwarder forwarder(*control, window.session());
  DeviceWatch watch(PlayerControl::usbDeviceTable(), [&forwarder] { forwarder.deviceChanged(); });
  // Without a communication manager, a second start hands its files to this window itself.
  HandOverReceiver receiver([&window] { return static_cast<uint32_t>(window.winId()); });
  QObject::connect(&receiver, &HandOverReceiver::filesHandedOver, &window.session(),
                   &ExplorerSession::copyWhenIdle);
  QObject::connect(&receiver, &HandOverReceiver::windowWanted, &window, [&window] {
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
  });
  receiver.listen();
  window.show();
  // The files of the launcher's "Open with" go to the player once it is found.
  window.session().copyWhenIdle(commandLineFiles(QApplication::arguments()));
  const int status = QApplication::exec();
  presence.close();
  return status;
}

// A second start's arguments for the hand-over: a name of an existing file relative to this
// start's folder becomes its absolute path, which the receiver can open from its own folder;
// anything else goes as it was given.
std::vector<std::string> handedOverNames(int argc, char* argv[]) {
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    std::error_code failed;
    const std::filesystem::path given(argv[i]);
    std::filesystem::path absolute;
    if (!given.empty() && given.is_relative() && std::filesystem::is_regular_file(given, failed))
      absolute = std::filesystem::absolute(given, failed);
    names.push_back(absolute.empty() ? std::string(argv[i]) : absolute.string());
  }
  return names;
}

}  // namespace

int runExplorer(int argc, char* argv[]) {
  NamedLock presence(kPresenceLockName);
  NamedLock interlock(kInterlockName);
  // Without a runtime folder to hold the locks in, instances cannot see each other.
  if (!presence.usable() || !interlock.usable()) return runFirstInstance(argc, argv, presence);
  if (!interlock.acquire(kInterlockWaitMs)) return 0;
  if (!presence.acquire(kPresenceWaitMs)) {
    // Another instance runs; the interlock stays held until this process ends, so that the next
    // start checks only after this hand-over.
    handOver(handedOverNames(argc, argv));
    return 0;
  }
  interlock.close();
  return runFirstInstance(argc, argv, presence);
}

}  // namespace explorer
