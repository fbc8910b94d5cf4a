#pragma once
// The About box: a borderless picture, always on top and centred on the screen, showing the
// program's build and the versions of the player and docking station the control identified. A
// click closes it, except while its close timer runs; the timer, armed once by the main window
// when it first shows, closes it by itself.

#include <QDialog>

class QLabel;
class QTimer;

namespace explorer {

class PlayerControl;

class AboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit AboutBox(PlayerControl& control, QWidget* parent = nullptr);

  // Starts the close timer (4 s, once).
  void armCloseTimer();

 protected:
  void showEvent(QShowEvent* event) override;
  // Escape follows the rule of a click: it closes the box only while the timer is not running.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void pictureClicked();
  void closeTimerFired();

  PlayerControl& control_;
  QLabel* labelVersion_ = nullptr;
  QLabel* lPlayer_ = nullptr;
  QLabel* lStation_ = nullptr;
  QTimer* closeTimer_ = nullptr;
};

}  // namespace explorer
