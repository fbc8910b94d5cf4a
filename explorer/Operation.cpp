#include "Operation.h"

#include "ExplorerWindow.h"

namespace explorer {

void Preparation::begin() {
  state_.kind = kind_;
  state_.stopRequested = false;
  state_.busy = true;
  window_.EnableUi(false);
  // Every job measures its own highest rate; the last job's would stand beside this one's.
  window_.setMaxRate(0);
  window_.setStatusPanel(2, QString());
}

void Preparation::markRunning() {
  window_.setStatusPanel(1, kRunningText);
  window_.setUiBusy(true);
}

}  // namespace explorer
