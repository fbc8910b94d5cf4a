/*
 * Builds the dialog's pages from tables that pair an input with a getter and a setter of the
 * control, so that filling and applying are loops over the same entries. A showing copies the
 * control's values into the widgets, which then hold the user's pending edits. Nothing goes back
 * before OK, which writes the widgets to the control, saves the settings and closes. Cancel only
 * closes, since the next showing overwrites whatever was typed.
 */
#include "PreferencesDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <array>

#include "ExplorerSettings.h"
#include "PlayerControl.h"

namespace explorer {

namespace {

// One numeric input. The texts are kept untranslated and go through tr() when the page is built,
// because this table is initialised before the application can have a translator installed. A null
// hint means no tooltip.
struct FieldLayout {
  const char* name;
  const char* label;
  const char* hint;
  int32_t (PlayerControl::*get)();
  void (PlayerControl::*set)(int32_t);
};

// The first five fields make the left column, the other five the right one.
const std::array<FieldLayout, 10> kFields{{
    {"eConTimeOut", QT_TRANSLATE_NOOP("explorer::PreferencesDialog", "&Connection Time Out"),
     nullptr, &PlayerControl::ConTimeOut, &PlayerControl::setConTimeOut},
    {"eReadTimeOut", QT_TRANSLATE_NOOP("explorer::PreferencesDialog", "&Read Time Out"), nullptr,
     &PlayerControl::ReadTimeOut, &PlayerControl::setReadTimeOut},
    {"eWriteTimeOut", QT_TRANSLATE_NOOP("explorer::PreferencesDialog", "&Write Time Out"), nullptr,
     &PlayerControl::WriteTimeOut, &PlayerControl::setWriteTimeOut},
    {"eEraseTimeOut", QT_TRANSLATE_NOOP("explorer::PreferencesDialog", "&Erase Time Out"), nullptr,
     &PlayerControl::EraseTimeOut, &PlayerControl::setEraseTimeOut},
    {"eUSBICG", QT_TRANSLATE_NOOP("explorer::PreferencesDialog", "USB &ICG"),
     QT_TRANSLATE_NOOP("explorer::PreferencesDialog", "Inter Command Gap"), &PlayerControl::USBICG,
     &PlayerControl::setUSBICG},
    {"eFormatTimeOut", QT_TRANSLATE_NOOP("explorer::PreferencesDialog", "&Format Time Out"),
     nullptr, &PlayerControl::FormatTimeOut, &PlayerControl::setFormatTimeOut},
    {"eRenameTimeOut", QT_TRANSLATE_NOOP("explorer::PreferencesDialog", "Re&name Time Out"),
     nullptr, &PlayerControl::RenameTimeOut, &PlayerControl::setRenameTimeOut},
    {"eReplaceTimeOut", QT_TRANSLATE_NOOP("explorer::PreferencesDialog", "Re&place Time Out"),
     nullptr, &PlayerControl::ReplaceTimeOut, &PlayerControl::setReplaceTimeOut},
    {"eFileInfoTimeOut", QT_TRANSLATE_NOOP("explorer::PreferencesDialog", "Fi&le Info. Time Out"),
     nullptr, &PlayerControl::FileInfoTimeOut, &PlayerControl::setFileInfoTimeOut},
    {"eUSBIBG", QT_TRANSLATE_NOOP("explorer::PreferencesDialog", "USB I&BG"),
     QT_TRANSLATE_NOOP("explorer::PreferencesDialog", "Inter Block Gap"), &PlayerControl::USBIBG,
     &PlayerControl::setUSBIBG},
}};

// Tied to the order of kFields: index 5, eFormatTimeOut, is the first entry of the right column.
constexpr int kRowsPerColumn = 5;

// One radio button with its property. The position in kDevices is also the button's id in
// devices_, so reordering the table moves text, getter and setter together.
struct DeviceSpec {
  const char* text;
  bool (PlayerControl::*get)();
  void (PlayerControl::*set)(bool);
};

// The radio items by their index in the group.
const std::array<DeviceSpec, 4> kDevices{{
    {"ECP", &PlayerControl::ECP, &PlayerControl::setECP},
    {"EPP", &PlayerControl::EPP, &PlayerControl::setEPP},
    {QT_TRANSLATE_NOOP("explorer::PreferencesDialog", "Bidirection"), &PlayerControl::Byte,
     &PlayerControl::setByte},
    {"USB", &PlayerControl::USB, &PlayerControl::setUSB},
}};

// Only marked for translation here; makeVoicePage looks the translation up with tr() in the same
// context, so the context string must stay the class's full name.
const char* const kConversionText = QT_TRANSLATE_NOOP(
    "explorer::PreferencesDialog",
    "In order to hear the sc4 file in your PC, you need converting sc4 to wav. If you want, when "
    "the application upload a sc4 file to pc, the application can convert it to wav file "
    "automatically.");
const char* const kCodecText = QT_TRANSLATE_NOOP(
    "explorer::PreferencesDialog",
    "And in order to hear the converted wav file in another PC which does not installed Voxa "
    "Explorer is not able to hear the file. Then you must install the sc4 codec or install Voxa "
    "Explorer.");

}  // namespace

// Creates all the widgets up front, so refill and accept can use their pointers without null
// checks. The control is held by reference and must outlive the dialog.
PreferencesDialog::PreferencesDialog(PlayerControl& control, QWidget* parent)
    : QDialog(parent), control_(control) {
  setWindowTitle(tr("Preferences"));
  QFont font;
  font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
  font.setPixelSize(12);
  setFont(font);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  pages_ = new QTabWidget(this);
  // The pages are made without a parent; addTab hands them to the tab widget, which then owns
  // them.
  pages_->addTab(makeCommunicationPage(), tr("Comm&unication"));
  pages_->addTab(makeVoicePage(), tr("&Voice Recording"));
  pages_->addTab(makeExplorerPage(), tr("E&xplorer"));
  layout->addWidget(pages_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  // The dialog cannot be resized, so it takes the larger of the layout's own wish and 502 x 289;
  // longer translated labels widen it instead of being cut off.
  setFixedSize(sizeHint().expandedTo(QSize(502, 289)));
}

// Lays out the numeric inputs and the radio buttons from their tables, and records each edit with
// its accessors in fields_ for refill and applyToControl.
QWidget* PreferencesDialog::makeCommunicationPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(8, 8, 8, 8);
  auto* grid = new QGridLayout;
  grid->setVerticalSpacing(4);
  layout->addLayout(grid);
  for (size_t i = 0; i < kFields.size(); ++i) {
    const FieldLayout& field = kFields[i];
    auto* edit = new QLineEdit(page);
    edit->setObjectName(QLatin1String(field.name));
    auto* label = new QLabel(tr(field.label), page);
    // The buddy makes the label's "&" shortcut move the focus to the edit beside it.
    label->setBuddy(edit);
    if (field.hint) {
      edit->setToolTip(tr(field.hint));
      label->setToolTip(tr(field.hint));
    }
    // Each table column takes two grid columns, label and edit. Index 7 lands in row 7 % 5 = 2,
    // with its label in column 7 / 5 * 2 = 2 and its edit in column 3.
    const int row = static_cast<int>(i) % kRowsPerColumn;
    const int column = static_cast<int>(i) / kRowsPerColumn * 2;
    grid->addWidget(label, row, column);
    grid->addWidget(edit, row, column + 1);
    fields_.push_back({edit, field.get, field.set});
  }

  auto* group = new QGroupBox(tr("&Devices"), page);
  group->setObjectName(QStringLiteral("rgDevice"));
  auto* groupLayout = new QGridLayout(group);
  // A button group is exclusive by default, so checking one link unchecks the others.
  devices_ = new QButtonGroup(group);
  for (size_t i = 0; i < kDevices.size(); ++i) {
    auto* button = new QRadioButton(tr(kDevices[i].text), group);
    devices_->addButton(button, static_cast<int>(i));
    groupLayout->addWidget(button, 0, static_cast<int>(i));
  }
  groupLayout->setContentsMargins(8, 2, 8, 2);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(group, 1);

  auto* screen = new QCheckBox(tr("&Screen"), page);
  screen->setObjectName(QStringLiteral("cbScreen"));
  screen->setEnabled(false);
  bottom->addWidget(screen);
  layout->addLayout(bottom);
  layout->addStretch();
  return page;
}

QWidget* PreferencesDialog::makeVoicePage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  for (const char* text : {kConversionText, kCodecText}) {
    auto* label = new QLabel(tr(text), page);
    label->setWordWrap(true);
    layout->addWidget(label);
  }
  sc4_ = new QCheckBox(tr("&Automatical converting from sc4 to wav while uploading a file"), page);
  sc4_->setObjectName(QStringLiteral("cbSC4"));
  layout->addWidget(sc4_);
  layout->addStretch();
  return page;
}

QWidget* PreferencesDialog::makeExplorerPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  confirm_ = new QCheckBox(tr("As&k before deleting files or formatting the card"), page);
  confirm_->setObjectName(QStringLiteral("cbConfirm"));
  layout->addWidget(confirm_);
  layout->addStretch();
  return page;
}

// Overwrites any edits with the current values. The first device whose getter answers true is
// checked; when none does, the radio buttons stay as they were, which on the first showing means
// none is checked.
void PreferencesDialog::refill() {
  confirm_->setChecked(readConfirmChanges());
  for (const Field& field : fields_) field.edit->setText(QString::number((control_.*field.get)()));
  sc4_->setChecked(control_.SC4ToWAV());
  for (size_t i = 0; i < kDevices.size(); ++i) {
    if ((control_.*kDevices[i].get)()) {
      devices_->button(static_cast<int>(i))->setChecked(true);
      break;
    }
  }
}

void PreferencesDialog::showEvent(QShowEvent* event) {
  // Spontaneous shows come from the window system, for example when a minimised window is
  // restored. Refilling then would throw away what the user has typed.
  if (!event->spontaneous()) refill();
  QDialog::showEvent(event);
}

// Writes every input to the control. Text that is not a whole 32-bit number, such as "" or "12a",
// is skipped, and the control keeps its value for that property.
void PreferencesDialog::applyToControl() {
  for (const Field& field : fields_) {
    bool isNumber = false;
    const int32_t value = field.edit->text().toInt(&isNumber);
    if (isNumber) (control_.*field.set)(value);
  }
  control_.setSC4ToWAV(sc4_->isChecked());
  // checkedId is -1 when no button is checked; the first entry, ECP, is chosen then, which also
  // keeps the index in range.
  const int selected = devices_->checkedId();
  const DeviceSpec& device = selected >= 0 ? kDevices[static_cast<size_t>(selected)] : kDevices[0];
  (control_.*device.set)(true);
}

// The order matters: saveCommunicationSettings is given the control and not the widgets, so the
// edits must have reached the control first.
void PreferencesDialog::accept() {
  applyToControl();
  saveCommunicationSettings(control_);
  writeConfirmChanges(confirm_->isChecked());
  QDialog::accept();
}

}  // namespace explorer
