// The explorer's typed wrapper reaches the real control by DISPID: the stored block is loaded,
// members answer, events reach their handlers on the calling thread.

#include <QtTest>
#include <thread>

#include "ExplorerRig.h"
#include "PlayerControl.h"
#include "TextFormat.h"

using explorer::PlayerControl;

// Exercises the typed control wrapper and the two number formatters. The control tests build an
// ExplorerRig before they create the control and keep it alive until the end, since the control
// works against what the rig sets up. The copy test follows one file from the PC into external
// memory and back out through the listing calls. The formatter tests need neither rig nor control.
class PlayerControlTest : public QObject {
  Q_OBJECT

 private slots:
  void storedBlockIsLoaded() {
    explorertest::ExplorerRig rig;
    QString error;
    auto control = PlayerControl::create(&error);
    QVERIFY2(control, qPrintable(error));
    QVERIFY(control->Card());
    QVERIFY(control->ECP());
    QVERIFY(control->AutoRefresh());
    QCOMPARE(control->ConTimeOut(), 3000);
    QCOMPARE(control->Retry(), 0);
  }

  void copyListsAndFiresProgressOnTheCallingThread() {
    explorertest::ExplorerRig rig;
    auto control = PlayerControl::create(nullptr);
    QVERIFY(control);
    control->setUSB(true);
    const QString song = rig.makePcFile(QStringLiteral("Song.mp3"), 70000);
    std::thread::id sendThread;
    int sends = 0;
    explorer::ControlEvents events;
    // The handler runs while the worker is inside the copy call. Plain variables are enough here
    // because join() orders these writes before the checks that read them.
    events.onSend = [&](int32_t current, int32_t total, double) {
      ++sends;
      sendThread = std::this_thread::get_id();
      QVERIFY(current <= total);
    };

    control->setEvents(events);
    QVERIFY(control->RefreshExternalMemory());
    bool copied = false;
    std::thread worker(
        [&] { copied = control->CopyToExternalMemory(song, QStringLiteral("Song.mp3")); });
    worker.join();
    QVERIFY(copied);
    QVERIFY(sends > 0);
    QVERIFY(sendThread != std::this_thread::get_id());
    // The listing is refreshed again so that the count, name and size below describe the memory
    // after the copy.
    QVERIFY(control->RefreshExternalMemory());
    QCOMPARE(control->GetFileCountInExternalMemory(), 1);
    QCOMPARE(control->GetFileNameInExternalMemory(0), QStringLiteral("Song.mp3"));
    QCOMPARE(control->GetFileSizeInExternalMemory(0), 70000);
    QVERIFY(control->GetTotalSpaceInExternalMemory() > control->GetFreeSpaceInExternalMemory());
  }

  void numberTexts_data() {
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("small") << qint64(999) << QStringLiteral("999");
    QTest::newRow("one group") << qint64(1024) << QStringLiteral("1,024");
    QTest::newRow("millions") << qint64(1234567) << QStringLiteral("1,234,567");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("0");
  }
  void numberTexts() {
    QFETCH(qint64, number);
    QFETCH(QString, text);
    QCOMPARE(explorer::FormatThousands(number), text);
  }

  void rateTexts() {
    QCOMPARE(explorer::generalDecimal(1234.5), QStringLiteral("1234.5"));
    QCOMPARE(explorer::generalDecimal(0.1), QStringLiteral("0.1"));
    QCOMPARE(explorer::generalDecimal(65536), QStringLiteral("65536"));
    QCOMPARE(explorer::generalDecimal(200000), QStringLiteral("200000"));
    // One third is cut to fifteen significant digits, while 65536 and 200000 above must appear
    // without an exponent.
    QCOMPARE(explorer::generalDecimal(1.0 / 3), QStringLiteral("0.333333333333333"));
  }
};

QTEST_MAIN(PlayerControlTest)
#include "PlayerControlTest.moc"
