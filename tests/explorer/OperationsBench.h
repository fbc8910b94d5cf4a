#pragma once
// One test's explorer without its window: the real control on the rig's simulated player, a
// recording window and pauser, and the operations over them, torn down operations first.

#include <QFileInfo>
#include <QStringList>
#include <memory>

#include "ExplorerRig.h"
#include "Operations.h"
#include "PlayerControl.h"
#include "RecordingPauser.h"
#include "RecordingWindow.h"

namespace explorertest {

class OperationsBench {
 public:
  explicit OperationsBench(const QString& model = {}) : rig(model) {}
  ~OperationsBench() { operations.reset(); }

  // Creates the control (over USB, which the simulated player answers at once), the window and
  // the operations; false with the reason in error when the control cannot be had.
  bool start(QString* error) {
    control = explorer::PlayerControl::create(error);
    if (!control) return false;
    control->setUSB(true);
    window = std::make_unique<RecordingWindow>(*control);
    operations = std::make_unique<explorer::Operations>(*control, *window, pauser);
    return true;
  }

  // Puts PC files onto the card with the control itself, under their own names.
  bool putOnCard(const QStringList& pcFiles) {
    if (!control->RefreshExternalMemory()) return false;
    for (const QString& file : pcFiles)
      if (!control->CopyToExternalMemory(file, QFileInfo(file).fileName())) return false;
    return true;
  }

  // The card's names as the control lists them now.
  QStringList cardListing() {
    QStringList names;
    if (!control->RefreshExternalMemory()) return {QStringLiteral("listing failed")};
    const int32_t count = control->GetFileCountInExternalMemory();
    for (int32_t i = 0; i < count; ++i) names.append(control->GetFileNameInExternalMemory(i));
    return names;
  }

  ExplorerRig rig;
  std::unique_ptr<explorer::PlayerControl> control;
  RecordingPauser pauser;
  std::unique_ptr<RecordingWindow> window;
  std::unique_ptr<explorer::Operations> operations;
};

}  // namespace explorertest
