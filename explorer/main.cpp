// playerexplorer: the desktop explorer of the player's external memory.

#include <QApplication>
#include <QMessageBox>

#include "MainWindow.h"
#include "Pauser.h"
#include "PlayerControl.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("playerexplorer"));
  QApplication::setApplicationDisplayName(QStringLiteral("ZEMO Brell MP3 Explorer"));
  QString error;
  std::unique_ptr<explorer::PlayerControl> control = explorer::PlayerControl::create(&error);
  if (!control) {
    QMessageBox::critical(nullptr, QStringLiteral("playerexplorer"), error);
    return 1;
  }
  explorer::RealPauser pauser;
  explorer::MainWindow window(*control, pauser);
  window.show();
  return QApplication::exec();
}
