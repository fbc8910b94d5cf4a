#pragma once
// The explorer's settings file, ZEMO.ini in the user's configuration folder, section "ZEMO": the
// communication settings copied into the control at start and written back from it when the user
// confirms the preferences, and the open dialog's initial folder.

#include <QString>

namespace explorer {

class PlayerControl;

// $XDG_CONFIG_HOME/ZEMO.ini, or ~/.config/ZEMO.ini when that variable is unset or relative.
QString settingsFilePath();

// Copies the time-outs, the USB gaps, the SC4 conversion switch and the link from the file into
// the control, setting each property right after reading its key so that the control's clamps
// apply. A missing file or key gives the default.
void loadCommunicationSettings(PlayerControl& control);

// Writes the communication settings as the control holds them (after its clamps): integers as
// decimal text, switches as 1 or 0.
void saveCommunicationSettings(PlayerControl& control);

QString readInitialDir();
// Whether a delete or a format asks first ("ConfirmChanges", on unless the file says 0).
bool readConfirmChanges();
void writeConfirmChanges(bool confirm);
// The address of a site of the Help menu (section "Help": ProductSite, MusicPortal, MakerSite);
// empty when the file names none.
QString readHelpAddress(const QString& key);
void writeInitialDir(const QString& folder);

}  // namespace explorer
