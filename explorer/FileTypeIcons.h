#pragma once
// The file-type icons of the file list, drawn as vectors at whatever size and device pixel ratio
// they are shown: a page with a coloured band per kind, with the kind's letters at the large size.

#include <QIcon>

namespace explorer {

// The kinds by their index: 0 .mp3, 1 .mp4, 2 .sm3, 3 .sm4, 4 any other file, 5 .mp2.
inline constexpr int kFileTypeIconCount = 6;
inline constexpr int kOtherFileIcon = 4;
inline constexpr int kLargeIconSize = 32;
inline constexpr int kSmallIconSize = 16;

// The icon of a kind; an index out of range gives the icon of other files.
QIcon fileTypeIcon(int kind);

}  // namespace explorer
