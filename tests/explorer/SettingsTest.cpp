// The settings file and the preferences dialog against the real control: what a start reads from
// ZEMO.ini, what the dialog shows and what OK writes, checked in the file's own text.

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QtTest>

#include "ExplorerRig.h"
#include "ExplorerSettings.h"
#include "PlayerControl.h"
#include "PreferencesDialog.h"

using explorer::PlayerControl;
using Values = QMap<QString, QString>;

namespace {

// The control's settings under the names of their keys; "link" is the first link switched on.
Values snapshot(PlayerControl& control) {
  Values values;
  values[QStringLiteral("ConTimeOut")] = QString::number(control.ConTimeOut());
  values[QStringLiteral("FormatTimeOut")] = QString::number(control.FormatTimeOut());
  values[QStringLiteral("ReadTimeOut")] = QString::number(control.ReadTimeOut());
  values[QStringLiteral("RenameTimeOut")] = QString::number(control.RenameTimeOut());
  values[QStringLiteral("WriteTimeOut")] = QString::number(control.WriteTimeOut());
  values[QStringLiteral("ReplaceTimeOut")] = QString::number(control.ReplaceTimeOut());
  values[QStringLiteral("EraseTimeOut")] = QString::number(control.EraseTimeOut());
  values[QStringLiteral("FileInfoTimeOut")] = QString::number(control.FileInfoTimeOut());
  values[QStringLiteral("USBICG")] = QString::number(control.USBICG());
  values[QStringLiteral("USBIBG")] = QString::number(control.USBIBG());
  values[QStringLiteral("Retry")] = QString::number(control.Retry());
  // Flags become 1 or 0, the form they have in the file, so an expected value can be compared with
  // either side.
  values[QStringLiteral("SC4ToWav")] = QString::number(control.SC4ToWAV() ? 1 : 0);
  // The test order matters only if several links read as on: ECP is reported before EPP, EPP
  // before Byte, and Byte before USB.
  values[QStringLiteral("link")] = control.ECP()    ? QStringLiteral("ECP")
                                   : control.EPP()  ? QStringLiteral("EPP")
                                   : control.Byte() ? QStringLiteral("Byte")
                                   : control.USB()  ? QStringLiteral("USB")
                                                    : QStringLiteral("none");
  return values;
}

// Switches one link on and leaves it to the control to switch the previous one off. The tests
// depend on that: after setLink with "USB" on a control that had ECP, snapshot must report USB
// although it asks for ECP first. A name outside these four changes nothing.
void setLink(PlayerControl& control, const QString& link) {
  if (link == QLatin1String("ECP")) control.setECP(true);
  if (link == QLatin1String("EPP")) control.setEPP(true);
  if (link == QLatin1String("Byte")) control.setByte(true);
  if (link == QLatin1String("USB")) control.setUSB(true);
}

// Every property the dialog shows, away from the defaults of the file and of the control.
void presetAway(PlayerControl& control) {
  // The link is left alone, so each test picks its own. FormatTimeOut and FileInfoTimeOut lie
  // above their floors of 1000 and 5000, so they are held as given and a later change to either
  // one is visible.
  control.setConTimeOut(2222);
  control.setFormatTimeOut(44444);
  control.setReadTimeOut(7000);
  control.setRenameTimeOut(8000);
  control.setWriteTimeOut(9000);
  control.setReplaceTimeOut(11000);
  control.setEraseTimeOut(40000);
  control.setFileInfoTimeOut(12000);
  control.setUSBICG(17);
  control.setUSBIBG(19);
  control.setRetry(2);
  control.setSC4ToWAV(false);
}

// A file that can't be opened gives an empty text, so sectionLines then returns an empty list and
// a check for a line fails instead of crashing.
QString settingsText() {
  QFile file(explorer::settingsFilePath());
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// The lines "key=value" of the section [ZEMO], as the file holds them.
QStringList sectionLines() {
  // Each header line switches collecting on or off, and lines before the first header are dropped.
  // With "[Other]", "A=1", "[ZEMO]", "B=2" the result is just "B=2". Values stay raw, with
  // whatever escaping the file uses, so a test sees the stored form and not a parsed one.
  QStringList lines;
  bool inSection = false;
  for (const QString& line : settingsText().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    if (line.startsWith(QLatin1Char('['))) {
      inSection = line == QLatin1String("[ZEMO]");
      continue;
    }
    if (inSection) lines << line;
  }
  return lines;
}

// Opening with WriteOnly truncates, so the text replaces the whole file, and the QFile flushes and
// closes on return, before a test loads it. The folder must exist, because QFile does not create
// it. A failed QVERIFY marks the test as failed but returns only from this helper.
void writeSettings(const QString& text) {
  QFile file(explorer::settingsFilePath());
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(text.toUtf8());
}

QDialogButtonBox* buttonsOf(QDialog& dialog) { return dialog.findChild<QDialogButtonBox*>(); }

// Replaces the field's content through key events, as a user would: Ctrl+A and Backspace clear
// what the dialog loaded, then the text is typed. An empty text leaves the field empty. The final
// comparison proves that the field took every key, so "abc" really is in the edit when OK is
// pressed and its rejection happens there.
void typeInto(QDialog& dialog, const QString& field, const QString& text) {
  auto* edit = dialog.findChild<QLineEdit*>(field);
  QVERIFY2(edit, qPrintable(field));
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
  QCOMPARE(edit->text(), text);
}

void clickRadio(QDialog& dialog, const QString& text) {
  for (QRadioButton* button :
       dialog.findChild<QGroupBox*>(QStringLiteral("rgDevice"))->findChildren<QRadioButton*>()) {
    if (button->text() != text) continue;
    // The click is aimed at the indicator because a radio button stretched by its layout can be
    // wider than its clickable part, and a click in the middle of the widget could then miss.
    QStyleOptionButton option;
    option.initFrom(button);
    const QRect indicator =
        button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button);
    QTest::mouseClick(button, Qt::LeftButton, {}, indicator.center());
    QVERIFY(button->isChecked());
    return;
  }
  QFAIL(qPrintable(QStringLiteral("no radio item ") + text));
}

}  // namespace

// Qt Test runs a slot once for each row of its matching _data slot. Every run builds its own rig
// and control, so no setting carries over from one row to the next. Changes are checked on two
// sides where both matter: snapshot for what the control holds and sectionLines for what the file
// holds.
class SettingsTest : public QObject {
  Q_OBJECT

 private slots:
  // The expected map names just the keys a row cares about; loading() ignores the others. Because
  // loading() first moves the settings away from their defaults, a default in the map proves that
  // the load set it.
  void loading_data() {
    QTest::addColumn<QString>("file");  // null: no file at all
    QTest::addColumn<QString>("linkBefore");
    QTest::addColumn<Values>("expected");
    QTest::newRow("no file gives the defaults")
        << QString() << QStringLiteral("ECP")
        << Values{{"ConTimeOut", "3000"},    {"FormatTimeOut", "30000"},
                  {"ReadTimeOut", "5000"},   {"RenameTimeOut", "5000"},
                  {"WriteTimeOut", "5000"},  {"ReplaceTimeOut", "5000"},
                  {"EraseTimeOut", "30000"}, {"FileInfoTimeOut", "10000"},
                  {"USBICG", "64"},          {"USBIBG", "64"},
                  {"SC4ToWav", "1"},         {"link", "ECP"}};
    // The file's 500 and 100 end at the floors 1000 and 5000, while 2500 passes unchanged.
    // ReadTimeOut is absent from the file and must fall back to its default 5000, not stay at the
    // preset 7000.
    QTest::newRow("values are clamped as they are set")
        << QStringLiteral(
               "[ZEMO]\nFormatTimeOut=500\nFileInfoTimeOut=100\nConTimeOut=2500\n"
               "SC4ToWav=0\n")
        << QStringLiteral("ECP")
        << Values{{"FormatTimeOut", "1000"},
                  {"FileInfoTimeOut", "5000"},
                  {"ConTimeOut", "2500"},
                  {"SC4ToWav", "0"},
                  {"ReadTimeOut", "5000"}};
    // With ECP off and no other link key in the file, the load has nothing to switch on, so the
    // link chosen before it stays.
    QTest::newRow("ECP 0 alone keeps the link")
        << QStringLiteral("[ZEMO]\nECP=0\n") << QStringLiteral("USB") << Values{{"link", "USB"}};
    QTest::newRow("ECP 0 alone keeps the bidirectional link")
        << QStringLiteral("[ZEMO]\nECP=0\n") << QStringLiteral("Byte") << Values{{"link", "Byte"}};
    // Switching a link on replaces the one before, so a load that went on to apply USB=1 after
    // EPP=1 would end at USB. EPP in the result shows that it stops at the first one.
    QTest::newRow("first link switched on wins")
        << QStringLiteral("[ZEMO]\nECP=0\nEPP=1\nUSB=1\n") << QStringLiteral("ECP")
        << Values{{"link", "EPP"}};
    QTest::newRow("bidirectional") << QStringLiteral("[ZEMO]\nECP=0\nEPP=0\nByte=1\nUSB=0\n")
                                   << QStringLiteral("USB") << Values{{"link", "Byte"}};
    QTest::newRow("ECP over a USB control") << QStringLiteral("[ZEMO]\nECP=1\nUSB=1\n")
                                            << QStringLiteral("USB") << Values{{"link", "ECP"}};
    QTest::newRow("Retry is not read")
        << QStringLiteral("[ZEMO]\nRetry=7\n") << QStringLiteral("ECP") << Values{{"Retry", "0"}};
    // Leading digits count and the rest is dropped, so "6500ms" gives 6500. "abc" has no digits
    // and ends at the floor 1000, not at the default 5000. The gap has no such floor: -3 is kept.
    QTest::newRow("integers read as a profile does")
        << QStringLiteral("[ZEMO]\nReadTimeOut=6500ms\nWriteTimeOut=abc\nUSBICG=-3\n")
        << QStringLiteral("ECP")
        << Values{{"ReadTimeOut", "6500"}, {"WriteTimeOut", "1000"}, {"USBICG", "-3"}};
    QTest::newRow("keys of another section are not read")
        << QStringLiteral("[Other]\nConTimeOut=9000\n[ZEMO]\nReadTimeOut=6000\n")
        << QStringLiteral("ECP") << Values{{"ConTimeOut", "3000"}, {"ReadTimeOut", "6000"}};
  }
  void loading() {
    QFETCH(QString, file);
    QFETCH(QString, linkBefore);
    QFETCH(Values, expected);
    explorertest::ExplorerRig rig;
    auto control = PlayerControl::create(nullptr);
    QVERIFY(control);
    presetAway(*control);
    // Undoes the preset's 2, so that the row with Retry=7 in the file can expect 0 and would
    // expose a load that reads the key.
    control->setRetry(0);
    setLink(*control, linkBefore);
    if (!file.isNull()) writeSettings(file);

    explorer::loadCommunicationSettings(*control);

    const Values actual = snapshot(*control);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
      QCOMPARE(actual.value(it.key()), it.value());
  }

  void savingWritesEveryKeyAsTheControlHoldsIt() {
    explorertest::ExplorerRig rig;
    auto control = PlayerControl::create(nullptr);
    QVERIFY(control);
    presetAway(*control);
    // The control raises 500 to 1000 when it is set, and the file must receive that held value, as
    // the expected FormatTimeOut=1000 shows.
    control->setFormatTimeOut(500);
    control->setUSB(true);

    explorer::saveCommunicationSettings(*control);

    // Both lists are sorted because the order of keys in the file doesn't matter. Comparing whole
    // lists also catches a missing, extra or repeated key, which single lookups would not.
    QStringList lines = sectionLines();
    lines.sort();
    QStringList expected{"ConTimeOut=2222",
                         "FormatTimeOut=1000",
                         "ReadTimeOut=7000",
                         "RenameTimeOut=8000",
                         "WriteTimeOut=9000",
                         "ReplaceTimeOut=11000",
                         "EraseTimeOut=40000",
                         "FileInfoTimeOut=12000",
                         "USBICG=17",
                         "USBIBG=19",
                         "Retry=2",
                         "SC4ToWav=0",
                         "ECP=0",
                         "EPP=0",
                         "Byte=0",
                         "USB=1"};
    expected.sort();
    QCOMPARE(lines, expected);
  }

  void retryIsWrittenButNotReadBack() {
    explorertest::ExplorerRig rig;
    {
      // The writer is gone before the reader is created, so the file is the only way a value can
      // pass between them. ConTimeOut arriving as 4321 proves that the file was read, which gives
      // the reader's Retry of 0 its meaning.
      auto writer = PlayerControl::create(nullptr);
      QVERIFY(writer);
      writer->setRetry(5);
      writer->setConTimeOut(4321);
      explorer::saveCommunicationSettings(*writer);
    }
    QVERIFY(sectionLines().contains(QStringLiteral("Retry=5")));

    auto reader = PlayerControl::create(nullptr);
    QVERIFY(reader);
    explorer::loadCommunicationSettings(*reader);
    QCOMPARE(reader->ConTimeOut(), 4321);
    QCOMPARE(reader->Retry(), 0);
  }

  // The folders contain characters with a meaning of their own in INI text, such as separators,
  // comment marks, quotes and the equals sign. Each must come back exactly as it was written.
  void initialFolderRoundTrips_data() {
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << QStringLiteral("/home/someone/Music");
    QTest::newRow("comma, semicolon and accents")
        << QStringLiteral("/tmp/a, b;c/Chansons d\u00e9j\u00e0 vues");
    QTest::newRow("quotes and equals") << QStringLiteral("/tmp/\"x\"=y");
  }
  void initialFolderRoundTrips() {
    QFETCH(QString, folder);
    explorertest::ExplorerRig rig;
    QCOMPARE(explorer::readInitialDir(), QString());
    auto control = PlayerControl::create(nullptr);
    QVERIFY(control);
    // Saved first so that the section already has keys when the folder is written. ConTimeOut=3000
    // is looked for at the end to show that writeInitialDir adds its key without dropping the
    // others.
    explorer::saveCommunicationSettings(*control);

    explorer::writeInitialDir(folder);

    QCOMPARE(explorer::readInitialDir(), folder);
    const QStringList lines = sectionLines();
    // Just the key is matched here, since the stored value may be escaped; the unescaped value was
    // compared through readInitialDir.
    QVERIFY(std::any_of(lines.cbegin(), lines.cend(),
                        [](const QString& line) { return line.startsWith("InitialDir="); }));
    QVERIFY(lines.contains(QStringLiteral("ConTimeOut=3000")));
  }

  void fileLivesInTheConfigurationFolder_data() {
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<QString>("expected");
    QTest::newRow("set") << QStringLiteral("/srv/cfg") << QStringLiteral("/srv/cfg/ZEMO.ini");
    QTest::newRow("unset") << QString() << QDir::homePath() + QStringLiteral("/.config/ZEMO.ini");
    // A relative path is treated like an unset variable, so the file goes to .config under the
    // home folder and not to a place that depends on the working directory.
    QTest::newRow("relative") << QStringLiteral("cfg")
                              << QDir::homePath() + QStringLiteral("/.config/ZEMO.ini");
  }
  void fileLivesInTheConfigurationFolder() {
    QFETCH(QString, configHome);
    QFETCH(QString, expected);
    explorertest::ExplorerRig rig;
    // A null row removes the variable, which is not the same as setting it to an empty text. This
    // comes after the rig is built so that the row's value is the one in force when the path is
    // asked for.
    if (configHome.isNull())
      qunsetenv("XDG_CONFIG_HOME");
    else
      qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
    QCOMPARE(explorer::settingsFilePath(), expected);
  }

  void dialogShowsTheControlEachTimeItOpens() {
    explorertest::ExplorerRig rig;
    auto control = PlayerControl::create(nullptr);
    QVERIFY(control);
    presetAway(*control);
    control->setUSB(true);
    // One dialog object serves both openings. The control changes while it is hidden, and the
    // second show must display 6100 and EPP, so the fields have to be filled on each show and not
    // just in the constructor.
    explorer::PreferencesDialog dialog(*control);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Preferences"));

    dialog.show();
    QCOMPARE(dialog.findChild<QLineEdit*>("eReadTimeOut")->text(), QStringLiteral("7000"));
    QCOMPARE(dialog.findChild<QLineEdit*>("eUSBIBG")->text(), QStringLiteral("19"));
    QCOMPARE(dialog.findChild<QLineEdit*>("eFileInfoTimeOut")->text(), QStringLiteral("12000"));
    QVERIFY(!dialog.findChild<QCheckBox*>("cbSC4")->isChecked());
    auto* devices = dialog.findChild<QButtonGroup*>();
    QCOMPARE(devices->checkedButton()->text(), QStringLiteral("USB"));
    QVERIFY(!dialog.findChild<QCheckBox*>("cbScreen")->isEnabled());
    QCOMPARE(dialog.findChild<QLineEdit*>("eUSBICG")->toolTip(),
             QStringLiteral("Inter Command Gap"));
    QCOMPARE(dialog.findChild<QLineEdit*>("eUSBIBG")->toolTip(), QStringLiteral("Inter Block Gap"));
    dialog.hide();

    control->setReadTimeOut(6100);
    control->setSC4ToWAV(true);
    control->setEPP(true);
    dialog.show();
    QCOMPARE(dialog.findChild<QLineEdit*>("eReadTimeOut")->text(), QStringLiteral("6100"));
    QVERIFY(dialog.findChild<QCheckBox*>("cbSC4")->isChecked());
    QCOMPARE(devices->checkedButton()->text(), QStringLiteral("EPP"));
  }

  // In the first three rows the stored value is the one from presetAway, for example 7000 and not
  // the default 5000, so text that can't be used leaves the control's own value. 99999999999 fails
  // because it doesn't fit in 32 bits. Numbers below a floor are accepted and raised: 4999 becomes
  // 5000.
  void okTakesWhatWasTyped_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::newRow("not a number keeps the value") << "eReadTimeOut"
                                                  << "abc"
                                                  << "ReadTimeOut"
                                                  << "7000";
    QTest::newRow("empty keeps the value") << "eEraseTimeOut"
                                           << ""
                                           << "EraseTimeOut"
                                           << "40000";
    QTest::newRow("too large keeps the value") << "eWriteTimeOut"
                                               << "99999999999"
                                               << "WriteTimeOut"
                                               << "9000";
    QTest::newRow("format below the floor") << "eFormatTimeOut"
                                            << "500"
                                            << "FormatTimeOut"
                                            << "1000";
    QTest::newRow("file info below the floor") << "eFileInfoTimeOut"
                                               << "4999"
                                               << "FileInfoTimeOut"
                                               << "5000";
    QTest::newRow("rename") << "eRenameTimeOut"
                            << "15000"
                            << "RenameTimeOut"
                            << "15000";
    QTest::newRow("replace") << "eReplaceTimeOut"
                             << "6000"
                             << "ReplaceTimeOut"
                             << "6000";
    QTest::newRow("inter-command gap") << "eUSBICG"
                                       << "0"
                                       << "USBICG"
                                       << "0";
    QTest::newRow("inter-block gap") << "eUSBIBG"
                                     << "128"
                                     << "USBIBG"
                                     << "128";
  }
  void okTakesWhatWasTyped() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    explorertest::ExplorerRig rig;
    auto control = PlayerControl::create(nullptr);
    QVERIFY(control);
    presetAway(*control);
    explorer::PreferencesDialog dialog(*control);
    dialog.show();
    typeInto(dialog, field, typed);
    // A second, valid field is filled in every row to show that unusable text in one field neither
    // blocks OK nor stops the others from being applied.
    typeInto(dialog, QStringLiteral("eConTimeOut"), QStringLiteral("6543"));
    // presetAway left the flag off, so one click switches it on and 1 is expected below.
    dialog.findChild<QCheckBox*>("cbSC4")->click();

    QTest::mouseClick(buttonsOf(dialog)->button(QDialogButtonBox::Ok), Qt::LeftButton);

    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const Values actual = snapshot(*control);
    QCOMPARE(actual.value(key), stored);
    QCOMPARE(actual.value("ConTimeOut"), QStringLiteral("6543"));
    QCOMPARE(actual.value("SC4ToWav"), QStringLiteral("1"));
    const QStringList lines = sectionLines();
    QVERIFY2(lines.contains(key + QLatin1Char('=') + stored), qPrintable(lines.join(' ')));
    QVERIFY(lines.contains(QStringLiteral("ConTimeOut=6543")));
    QVERIFY(lines.contains(QStringLiteral("SC4ToWav=1")));
    // Retry is not touched in the dialog here. The preset's 2 in the file shows that OK saves the
    // control's settings as a whole, not just the edited fields.
    QVERIFY(lines.contains(QStringLiteral("Retry=2")));
  }

  // Each row starts from a link other than the one it picks, so a click without effect can't pass.
  // The label and the key differ for one item: "Bidirection" is stored as Byte.
  void radioChoiceReachesControlAndFile_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("linkBefore");
    QTest::addColumn<QString>("link");
    QTest::newRow("ECP") << "ECP"
                         << "USB"
                         << "ECP";
    QTest::newRow("EPP") << "EPP"
                         << "ECP"
                         << "EPP";
    QTest::newRow("bidirectional") << "Bidirection"
                                   << "USB"
                                   << "Byte";
    QTest::newRow("USB") << "USB"
                         << "ECP"
                         << "USB";
  }
  void radioChoiceReachesControlAndFile() {
    QFETCH(QString, item);
    QFETCH(QString, linkBefore);
    QFETCH(QString, link);
    explorertest::ExplorerRig rig;
    auto control = PlayerControl::create(nullptr);
    QVERIFY(control);
    setLink(*control, linkBefore);
    explorer::PreferencesDialog dialog(*control);
    dialog.show();

    clickRadio(dialog, item);
    QTest::mouseClick(buttonsOf(dialog)->button(QDialogButtonBox::Ok), Qt::LeftButton);

    QCOMPARE(snapshot(*control).value("link"), link);
    const QStringList lines = sectionLines();
    // All four keys must be written, the chosen one as 1 and the rest as 0. Picking Bidirection
    // gives ECP=0, EPP=0, Byte=1 and USB=0, so a later load finds no stale link switched on.
    for (const char* key : {"ECP", "EPP", "Byte", "USB"}) {
      const QString line = QLatin1String(key) + (link == QLatin1String(key) ? "=1" : "=0");
      QVERIFY2(lines.contains(line), qPrintable(line));
    }
  }

  // Changes an edit, the link and the check box, then cancels. The control must match its earlier
  // snapshot, and the file must not exist at all, so neither opening nor cancelling the dialog may
  // write it. Reopening shows 7000 again, so the typed 9999 doesn't survive in the dialog either.
  void cancelChangesNothing() {
    explorertest::ExplorerRig rig;
    auto control = PlayerControl::create(nullptr);
    QVERIFY(control);
    presetAway(*control);
    const Values before = snapshot(*control);
    explorer::PreferencesDialog dialog(*control);
    dialog.show();
    typeInto(dialog, QStringLiteral("eReadTimeOut"), QStringLiteral("9999"));
    clickRadio(dialog, QStringLiteral("USB"));
    dialog.findChild<QCheckBox*>("cbSC4")->click();

    QTest::mouseClick(buttonsOf(dialog)->button(QDialogButtonBox::Cancel), Qt::LeftButton);

    QVERIFY(!dialog.isVisible());
    QCOMPARE(snapshot(*control), before);
    QVERIFY(!QFile::exists(explorer::settingsFilePath()));
    dialog.show();
    QCOMPARE(dialog.findChild<QLineEdit*>("eReadTimeOut")->text(), QStringLiteral("7000"));
  }

  void keyboardReachesTheFields() {
    explorertest::ExplorerRig rig;
    auto control = PlayerControl::create(nullptr);
    QVERIFY(control);
    explorer::PreferencesDialog dialog(*control);
    dialog.show();
    // Keyboard focus is given only within an active window, and until then focusWidget() may be
    // null, so the key events below would have no target.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* connection = dialog.findChild<QLineEdit*>("eConTimeOut");
    connection->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog.findChild<QLineEdit*>("eReadTimeOut"));
    // Alt+L must move the focus straight to the file info field, skipping the fields between. The
    // keys go to whichever widget has the focus at that moment, as they would for a user.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), dialog.findChild<QLineEdit*>("eFileInfoTimeOut"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::AltModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), dialog.findChild<QCheckBox*>("cbSC4"));
  }
};

// Supplies main() with the application object that widgets need. The .moc file is included after
// it because a Q_OBJECT class defined in a .cpp file needs its generated code in the same
// translation unit.
QTEST_MAIN(SettingsTest)
#include "SettingsTest.moc"
