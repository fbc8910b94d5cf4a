/*
 * Builds the About box from one picture widget with three text labels on top, and decides when it
 * may close. Clicks on the picture and the Escape key both ask the close timer: while it runs they
 * do nothing, otherwise the box closes. If the timer was never armed, it counts as not running, so
 * the box closes on the first click. The version texts are fetched from the control at each show.
 */
#include "AboutBox.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <functional>
#include <utility>

#include "AboutPicture.h"
#include "PlayerControl.h"

namespace explorer {

namespace {

constexpr int kCloseAfterMs = 4000;

// The picture filling the box; a click on it (or on a label over it) is reported to the box.
class PictureView : public QWidget {
 public:
  PictureView(std::function<void()> onClick, QWidget* parent)
      : QWidget(parent), onClick_(std::move(onClick)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    drawAboutPicture(painter);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Qt sends the release to the widget that was pressed even if the pointer has left it, so
    // dragging off the picture before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
      onClick_();
  }

 private:
  std::function<void()> onClick_;
};

QLabel* versionLabel(const QString& name, int y, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
  font.setPixelSize(11);
  font.setBold(true);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::black);
  label->setPalette(palette);
  // Without this the labels would take the mouse events, and a click on the text would not reach
  // the picture.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  // A margin of 48 on both sides leaves 474 - 96 = 378 pixels for the text.
  label->setGeometry(48, y, kAboutPictureSize.width() - 2 * 48, 16);
  return label;
}

// An unknown version leaves the line blank instead of showing a prefix with nothing after it.
QString versionLine(const QString& prefix, const QString& version) {
  return version.isEmpty() ? QString() : prefix + version;
}

}  // namespace

AboutBox::AboutBox(PlayerControl& control, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      control_(control) {
  setWindowTitle(tr("About Voxa Explore"));
  // Set before the picture is placed, since the picture takes its geometry from the box's rect().
  setFixedSize(kAboutPictureSize);

  auto* picture = new PictureView([this] { pictureClicked(); }, this);
  picture->setObjectName(QStringLiteral("imgAbout"));
  picture->setGeometry(rect());
  // The lines are 16 apart, the height of a label, and lie on the panel that drawAboutPicture()
  // paints from y 150 to 230.
  labelVersion_ = versionLabel(QStringLiteral("labelVersion"), 168, picture);
  lPlayer_ = versionLabel(QStringLiteral("lPlayer"), 184, picture);
  lStation_ = versionLabel(QStringLiteral("lStation"), 200, picture);

  closeTimer_ = new QTimer(this);
  closeTimer_->setObjectName(QStringLiteral("CloseTimer"));
  closeTimer_->setInterval(kCloseAfterMs);
  closeTimer_->setSingleShot(true);
  connect(closeTimer_, &QTimer::timeout, this, &AboutBox::closeTimerFired);
}

void AboutBox::armCloseTimer() { closeTimer_->start(); }

void AboutBox::showEvent(QShowEvent* event) {
  labelVersion_->setText(QStringLiteral("(Build 2002.04.23)"));
  lPlayer_->setText(versionLine(tr("Player : v"), control_.PlayerVersion()));
  lStation_->setText(versionLine(tr("Docking Station : v"), control_.StationVersion()));
  // Without any screen the box stays where it is. On a 1920x1040 available area at the origin, the
  // centre (959, 519) less the box's own (236, 179) puts the corner at (723, 340).
  if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  QDialog::showEvent(event);
}

void AboutBox::keyPressEvent(QKeyEvent* event) {
  // The key is consumed here because QDialog's own handler would reject the dialog on Escape.
  if (event->key() == Qt::Key_Escape && closeTimer_->isActive()) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void AboutBox::pictureClicked() {
  if (!closeTimer_->isActive()) close();
}

void AboutBox::closeTimerFired() {
  closeTimer_->stop();
  close();
}

}  // namespace explorer
