#pragma once
// The "Preferences" dialog: the control's time-outs, USB gaps and link on the "Communication"
// page, the SC4-to-WAV switch on the "Voice Recording" page and the explorer's confirmations on
// the "Explorer" page. Every showing fills it from the
// control; OK copies it into the control and writes the settings file; Cancel changes nothing.

#include <QDialog>
#include <cstdint>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QTabWidget;

namespace explorer {

class PlayerControl;

class PreferencesDialog : public QDialog {
  Q_OBJECT

 public:
  explicit PreferencesDialog(PlayerControl& control, QWidget* parent = nullptr);

  // Fills every field from the control's properties; each showing does this first.
  void refill();
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct Field {
    QLineEdit* edit;
    int32_t (PlayerControl::*get)();
    void (PlayerControl::*set)(int32_t);
  };

  QWidget* makeCommunicationPage();
  QWidget* makeVoicePage();
  // The explorer's own switches, kept in the settings file beside the control's.
  QWidget* makeExplorerPage();
  void applyToControl();

  PlayerControl& control_;
  std::vector<Field> fields_;
  QButtonGroup* devices_ = nullptr;
  QCheckBox* sc4_ = nullptr;
  QCheckBox* confirm_ = nullptr;
  QTabWidget* pages_ = nullptr;
};

}  // namespace explorer
