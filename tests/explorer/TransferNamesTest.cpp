// The names a transfer uses on the other side: player names become safe PC names, PC paths become
// bare player names, and a chosen PC name gets the player file's extension when it has none.

#include <QtTest>

#include "TransferNames.h"

// These are plain string checks: no file or folder named here is created or needed.
class TransferNamesTest : public QObject {
  Q_OBJECT

 private slots:
  void playerNamesAreSafeOnThePc_data() {
    QTest::addColumn<QString>("playerName");
    QTest::addColumn<QString>("pcName");
    QTest::newRow("plain") << QStringLiteral("Song.mp3") << QStringLiteral("Song.mp3");
    // Each slash becomes one underscore and the dots stay: without a separator they can no longer
    // lead out of the target folder.
    QTest::newRow("slash") << QStringLiteral("../../etc/passwd")
                           << QStringLiteral(".._.._etc_passwd");
    // "." and ".." name folders, so they get an underscore in front; an empty name becomes a lone
    // underscore for the same need of a usable file name.
    QTest::newRow("dot") << QStringLiteral(".") << QStringLiteral("_.");
    QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("_..");
    QTest::newRow("empty") << QString() << QStringLiteral("_");
    // A NUL would end the name early in system calls, leaving just "a".
    QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b.mp3")
                         << QStringLiteral("a_b.mp3");
    // A backslash is an ordinary character in Linux file names.
    QTest::newRow("backslash kept") << QStringLiteral("a\\b.mp3") << QStringLiteral("a\\b.mp3");
  }
  void playerNamesAreSafeOnThePc() {
    QFETCH(QString, playerName);
    QFETCH(QString, pcName);
    QCOMPARE(explorer::safePcFileName(playerName), pcName);
  }

  void pcPathsBecomeBarePlayerNames() {
    QCOMPARE(explorer::playerTargetName(QStringLiteral("/home/me/Music/Song One.mp3")),
             QStringLiteral("Song One.mp3"));
    QCOMPARE(explorer::playerTargetName(QStringLiteral("Song.mp3")), QStringLiteral("Song.mp3"));
  }

  void chosenNamesGetTheExtension_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("playerName");
    QTest::addColumn<QString>("target");
    QTest::newRow("none") << QStringLiteral("/out/first") << QStringLiteral("A.mp3")
                          << QStringLiteral("/out/first.mp3");
    // An extension the user typed wins, even when it differs from the player file's.
    QTest::newRow("own kept") << QStringLiteral("/out/first.wav") << QStringLiteral("A.mp3")
                              << QStringLiteral("/out/first.wav");
    QTest::newRow("player has none")
        << QStringLiteral("/out/first") << QStringLiteral("A") << QStringLiteral("/out/first");
    // Only a dot after the last slash counts as an extension; the one in "/out.d" must not keep
    // ".sc4" from being added.
    QTest::newRow("dot in the folder only")
        << QStringLiteral("/out.d/first") << QStringLiteral("A.sc4")
        << QStringLiteral("/out.d/first.sc4");
  }
  void chosenNamesGetTheExtension() {
    QFETCH(QString, chosen);
    QFETCH(QString, playerName);
    QFETCH(QString, target);
    QCOMPARE(explorer::withPlayerExtension(chosen, playerName), target);
  }

  void namePartFollowsTheLastSeparator() {
    // Backslash and slash both separate here, unlike in safePcFileName(), which keeps a backslash
    // as part of the name.
    QCOMPARE(explorer::namePart(QStringLiteral("\\MUSIC\\Song.mp3")), QStringLiteral("Song.mp3"));
    QCOMPARE(explorer::namePart(QStringLiteral("a/b.mp3")), QStringLiteral("b.mp3"));
    QCOMPARE(explorer::namePart(QStringLiteral("Song.mp3")), QStringLiteral("Song.mp3"));
  }
};

QTEST_MAIN(TransferNamesTest)
#include "TransferNamesTest.moc"
