// The About box against the real control: the build and version lines on every showing, and
// the close timer that keeps clicks from closing it until it has fired.

#include <QLabel>
#include <QTimer>
#include <QtTest>

#include "AboutBox.h"
#include "ExplorerRig.h"
#include "PlayerControl.h"

using explorer::AboutBox;
using explorer::PlayerControl;

namespace {

// A missing label yields a marker text instead of an empty string. Several tests expect an empty
// label, and they would otherwise pass when the label does not exist at all.
QString labelText(const AboutBox& box, const char* name) {
  const auto* label = box.findChild<QLabel*>(QLatin1String(name));
  return label ? label->text() : QStringLiteral("<no label %1>").arg(QLatin1String(name));
}

QWidget* picture(const AboutBox& box) {
  return box.findChild<QWidget*>(QStringLiteral("imgAbout"));
}

// The timer is found by its object name among the box's children, so renaming it or giving it
// another parent makes this return null.
QTimer* closeTimer(const AboutBox& box) {
  return box.findChild<QTimer*>(QStringLiteral("CloseTimer"));
}

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the test of
// the same name, which then runs once per row.
class AboutBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void isABorderlessPictureOnTop() {
    // The order of these locals matters in each test: they are destroyed in reverse, so the box
    // goes before the control it refers to, and the control before the rig.
    explorertest::ExplorerRig rig;
    auto control = PlayerControl::create(nullptr);
    QVERIFY(control);
    AboutBox box(*control);
    box.show();

    QCOMPARE(box.windowTitle(), QStringLiteral("About Voxa Explore"));
    QVERIFY(box.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(box.size(), QSize(474, 359));
    QVERIFY(picture(box));
    QCOMPARE(picture(box)->geometry(), box.rect());
    const QRect screen = box.screen()->availableGeometry();
    // The centre of a rectangle is a whole pixel, and an even width such as 474 has none in its
    // middle, so a difference of one pixel is allowed.
    QVERIFY(qAbs(box.frameGeometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(box.frameGeometry().center().y() - screen.center().y()) <= 1);
    const QList<std::pair<const char*, QPoint>> labels{
        {"labelVersion", {48, 168}}, {"lPlayer", {48, 184}}, {"lStation", {48, 200}}};
    for (const auto& [name, position] : labels) {
      const auto* label = box.findChild<QLabel*>(QLatin1String(name));
      QVERIFY2(label, name);
      // The position is mapped to the box, so the check holds whichever widget is the label's
      // parent.
      QCOMPARE(label->mapTo(&box, QPoint(0, 0)), position);
      QVERIFY(label->font().bold());
      QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::black));
    }
  }

  void pictureIsDrawnAtTheDevicePixelRatio_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1x") << 1.0;
    QTest::newRow("2x") << 2.0;
  }
  void pictureIsDrawnAtTheDevicePixelRatio() {
    QFETCH(qreal, ratio);
    explorertest::ExplorerRig rig;
    auto control = PlayerControl::create(nullptr);
    QVERIFY(control);
    AboutBox box(*control);
    // The image is sized in device pixels, 948 by 718 at ratio 2. Setting the ratio afterwards
    // keeps the painting coordinates at 474 by 359. Magenta marks what the picture left unpainted.
    QImage image(QSize(474, 359) * ratio, QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::magenta);
    picture(box)->render(&image);
    // Every device pixel is painted: no unpainted border and no stretched quarter.
    for (const QPoint& corner : {QPoint(0, 0), QPoint(image.width() - 1, image.height() - 1),
                                 QPoint(image.width() - 1, 0), QPoint(0, image.height() - 1)})
      QVERIFY(image.pixelColor(corner) != QColor(Qt::magenta));
    // The light panel behind the version lines keeps black text readable.
    const QColor behindText = image.pixelColor(QPoint(60, 190) * ratio);
    // Lightness runs from 0 to 255. At ratio 2 the sampled device pixel is (120, 380).
    QVERIFY2(behindText.lightness() > 200, qPrintable(behindText.name()));
  }

  void withoutPlayerShowsTheBuildOnly() {
    explorertest::ExplorerRig rig;
    auto control = PlayerControl::create(nullptr);
    QVERIFY(control);
    AboutBox box(*control);
    box.show();
    QCOMPARE(labelText(box, "labelVersion"), QStringLiteral("(Build 2002.04.23)"));
    QCOMPARE(labelText(box, "lPlayer"), QString());
    QCOMPARE(labelText(box, "lStation"), QString());
  }

  void identifiedPlayerShowsItsVersionOnTheNextShowing() {
    explorertest::ExplorerRig rig;
    auto control = PlayerControl::create(nullptr);
    QVERIFY(control);
    AboutBox box(*control);
    box.show();
    QCOMPARE(labelText(box, "lPlayer"), QString());
    // The labels are filled when the box is shown, so it has to be hidden and shown again before
    // the player's version can appear.
    box.hide();

    // A listing runs the control's operation cycle, which identifies the player.
    control->setUSB(true);
    QVERIFY(control->RefreshExternalMemory());
    const QString version = control->PlayerVersion();
    QVERIFY(!version.isEmpty());
    box.show();

    QCOMPARE(labelText(box, "labelVersion"), QStringLiteral("(Build 2002.04.23)"));
    QCOMPARE(labelText(box, "lPlayer"), QStringLiteral("Player : v") + version);
    QVERIFY(labelText(box, "lPlayer").size() > QStringLiteral("Player : v").size());
    // Identifying the player fills only its own line; the station line stays empty.
    QCOMPARE(labelText(box, "lStation"), QString());
  }

  // The point (400, 300) lies off the version lines and (60, 170) on the first of them, whose
  // corner is at (48, 168). The rows show that only the running timer decides, not the place of
  // the click.
  void clickCloses_data() {
    QTest::addColumn<bool>("armed");
    QTest::addColumn<QPoint>("where");
    QTest::addColumn<bool>("closes");
    QTest::newRow("timer never armed") << false << QPoint(400, 300) << true;
    QTest::newRow("on a version line") << false << QPoint(60, 170) << true;
    QTest::newRow("timer running") << true << QPoint(400, 300) << false;
    QTest::newRow("timer running, on a version line") << true << QPoint(60, 170) << false;
  }
  void clickCloses() {
    QFETCH(bool, armed);
    QFETCH(QPoint, where);
    QFETCH(bool, closes);
    explorertest::ExplorerRig rig;
    auto control = PlayerControl::create(nullptr);
    QVERIFY(control);
    AboutBox box(*control);
    // Building the box does not start the timer; only armCloseTimer() does.
    QVERIFY(!closeTimer(box)->isActive());
    if (armed) box.armCloseTimer();
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));

    // A real click lands on the innermost widget under the pointer, which may be a label. Sending
    // it there, in that widget's own coordinates, proves that the click still reaches the box's
    // close rule.
    QWidget* target = box.childAt(where);
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&box, where));

    QCOMPARE(box.isVisible(), !closes);
  }

  void escapeFollowsTheClickRule_data() {
    QTest::addColumn<bool>("armed");
    QTest::newRow("timer running") << true;
    QTest::newRow("timer not running") << false;
  }
  void escapeFollowsTheClickRule() {
    QFETCH(bool, armed);
    explorertest::ExplorerRig rig;
    auto control = PlayerControl::create(nullptr);
    QVERIFY(control);
    AboutBox box(*control);
    if (armed) box.armCloseTimer();
    box.show();
    QTest::keyClick(&box, Qt::Key_Escape);
    // While the timer runs Escape is ignored, so the expected visibility equals armed.
    QCOMPARE(box.isVisible(), armed);
  }

  void timerClosesTheBoxOnceAndThenClicksDo() {
    explorertest::ExplorerRig rig;
    auto control = PlayerControl::create(nullptr);
    QVERIFY(control);
    AboutBox box(*control);
    QTimer* timer = closeTimer(box);
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 4000);
    QVERIFY(timer->isSingleShot());
    QVERIFY(!timer->isActive());
    // The interval is changed only after the 4000 ms default was checked, and before arming.
    // armCloseTimer() must start the timer with the interval it finds, or the shortening has no
    // effect.
    timer->setInterval(5);  // the box's own 4 s, shortened for the test
    box.armCloseTimer();
    box.show();

    QTRY_VERIFY_WITH_TIMEOUT(!box.isVisible(), 5000);
    QVERIFY(!timer->isActive());

    // Showing the box again does not arm the timer, so after it has fired once a click closes the
    // box at once.
    box.show();
    QTest::mouseClick(picture(box), Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(!box.isVisible());
  }
};

// The macro supplies main() with an application object, which widgets need. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(AboutBoxTest)
#include "AboutBoxTest.moc"
