// Members that change what a player memory holds: format, refresh, copy, delete, rename,
// reorder, move between memories, directories, labels and song information.

#include <algorithm>

#include "MethodHelpers.h"

namespace plyrlink::methods {

namespace {
constexpr uint32_t kCopySettleMs = 2000;
constexpr size_t kSongInfoBytes = 127;  // each result buffer holds 128 bytes
// Members of ours, numbered apart from the published ones.
constexpr Dispid kListDirInExternalMemory = 200;
constexpr Dispid kListDirInInternalMemory = 201;

// A failed refresh leaves an empty list behind.
Variant refresh(CTunelinkCtrl& c, int memory) {
  // Cleared once, before the first attempt and not on each retry. Entries are not emptied here,
  // but with count at 0 the attribute lookup refuses every index.
  FileList& list = c.engine().fileList(memory);
  list.freeSpace = 0;
  list.totalSpace = 0;
  list.count = 0;
  return boolResult(retryCycle(c, [&c, memory] { return c.engine().RefreshRootDir(memory); }));
}

// Our own member beside the refresh: any directory of a memory, the root for "" or "\".
// Players that change directory list the directory they are in: they are sent to the one the
// path names first (the change goes to the directory of the path's last element, hence the
// closing backslash). Which players they are is known once the connect has identified it.
Variant listDirectory(CTunelinkCtrl& c, int memory, const std::string& path) {
  // The same list that refresh resets: a memory has one listing at a time, and indexes taken from
  // an earlier one no longer hold.
  FileList& list = c.engine().fileList(memory);
  list.freeSpace = 0;
  list.totalSpace = 0;
  list.count = 0;
  return boolResult(retryCycle(c, [&c, memory, &path] {
    PlayerEngine& e = c.engine();
    if (!e.model.changesDirectory) return e.base_ListDir(memory, path);
    // "MUSIC" is sent as "MUSIC\", a path that already ends in a backslash goes as it is, and an
    // empty path becomes "\", the root.
    const bool closed = !path.empty() && path.back() == '\\';
    return e.base_ListSubDir(memory, closed ? path : path + '\\');
  }));
}

// Takes the memory to read from; the target is implied. This goes through oneShotCall, where the
// other members here that use the link go through a retry cycle.
Variant copyBetweenMemories(CTunelinkCtrl& c, int source, const std::string& name) {
  return boolResult(oneShotCall(c, [&c, source, &name] {
    const int result = c.engine().base_TransferFile(source, name);
    // The wait is part of the call and follows a failed transfer as well, so the result is
    // returned only once it is over.
    c.engine().clock().sleepMs(kCopySettleMs);
    return result;
  }));
}

// Song information comes back in two stages: this call puts the three texts into the control's
// buffers, and GetTitleFromResult, GetArtistFromResult and GetAlbumFromResult read them later. A
// call for another file or memory overwrites them.
Variant songInfo(CTunelinkCtrl& c, int memory, const std::string& path) {
  std::string title, album, artist;
  const int result = forcedRetryCycle(
      c, [&] { return c.engine().base_GetSongInfo(memory, path, title, album, artist); });
  // Stored whatever the result, so a failed call also replaces the previous song's texts.
  auto& buffers = c.songInfo();
  // The cut counts bytes: a title of 130 bytes keeps its first 127. The readers in the table rely
  // on this order: index 1 is the album and index 2 the artist.
  buffers[0] = title.substr(0, kSongInfoBytes);
  buffers[1] = album.substr(0, kSongInfoBytes);
  buffers[2] = artist.substr(0, kSongInfoBytes);
  return boolResult(result);
}

// The members below come in pairs, one per memory: each call is written once, with the memory
// as its parameter.
template <int memory>
Variant format(CTunelinkCtrl& c, Args) {
  return boolResult(retryCycle(c, [&c] { return c.engine().base_FormatMemory(memory); }));
}

// The memory is a template argument so that each instance has the plain signature, control and
// arguments, that the table takes.
template <int memory>
Variant refreshMemory(CTunelinkCtrl& c, Args) {
  return refresh(c, memory);
}

template <int memory>
Variant listDir(CTunelinkCtrl& c, Args a) {
  return listDirectory(c, memory, playerText(a[0]));
}

template <int memory>
Variant copyTo(CTunelinkCtrl& c, Args a) {
  // The source keeps its text as the container gave it; only the name on the player goes through
  // playerText. In copyFrom the two are the other way round.
  const std::string source = a[0].asString(), target = playerText(a[1]);
  return boolResult(
      retryCycle(c, [&] { return c.engine().base_SendFile(memory, source, target); }));
}

template <int memory>
Variant deleteFile(CTunelinkCtrl& c, Args a) {
  // Converted once, outside the cycle, so each attempt sends the same name. The lambda holds a
  // reference to it, so the cycle must finish before this function returns.
  const std::string name = playerText(a[0]);
  return boolResult(retryCycle(c, [&] { return c.engine().base_DeleteFile(memory, name); }));
}

template <int memory>
Variant copyFrom(CTunelinkCtrl& c, Args a) {
  const std::string source = playerText(a[0]), target = a[1].asString();
  return boolResult(
      retryCycle(c, [&] { return c.engine().base_CopyFromMemory(memory, source, target); }));
}

template <int memory>
Variant rename(CTunelinkCtrl& c, Args a) {
  const std::string from = playerText(a[0]), to = playerText(a[1]);
  return boolResult(retryCycle(c, [&] { return c.engine().base_RenameFile(memory, from, to); }));
}

template <int memory>
Variant replace(CTunelinkCtrl& c, Args a) {
  const std::string name = playerText(a[0]);
  const int position = a[1].asI4();
  return boolResult(
      retryCycle(c, [&] { return c.engine().base_ReplaceFile(memory, name, position); }));
}

// The file moves from the other memory to this one.
template <int memory>
Variant moveInto(CTunelinkCtrl& c, Args a) {
  // The helper wants the memory to read from, so the target is turned into its opposite:
  // moveInto<kInternal> passes kCard and moveInto<kCard> passes kInternal.
  return copyBetweenMemories(c, memory == kInternal ? kCard : kInternal, playerText(a[0]));
}

template <int memory>
Variant makeDir(CTunelinkCtrl& c, Args a) {
  const std::string path = playerText(a[0]);
  // Making and removing directories, labels and song information go through forcedRetryCycle;
  // format, refresh, listing, copy, delete, rename and replace use retryCycle.
  return boolResult(forcedRetryCycle(c, [&] { return c.engine().base_MakeDir(memory, path); }));
}

template <int memory>
Variant removeDir(CTunelinkCtrl& c, Args a) {
  const std::string path = playerText(a[0]);
  return boolResult(forcedRetryCycle(c, [&] { return c.engine().base_RemoveDir(memory, path); }));
}

template <int memory>
Variant songInfoOf(CTunelinkCtrl& c, Args a) {
  return songInfo(c, memory, playerText(a[0]));
}

template <int memory>
Variant setLabel(CTunelinkCtrl& c, Args a) {
  const std::string text = playerText(a[0]);
  return boolResult(
      forcedRetryCycle(c, [&] { return c.engine().base_SetVolumeLabel(memory, text); }));
}
}  // namespace

// Each row gives a member's name, number, result type, declared parameters and function. The
// parameter lists drive invokeMethod, which checks the count and converts each argument to its
// declared type before the function runs; that is why the functions index a[0] and a[1] without a
// test of their own. Changing a list means changing the function that reads it.
std::vector<MemberEntry> fileMethods() {
  using T = ParamType;
  // Shared by the copies to the player and the renames: for a rename both texts are names on the
  // player, for a copy only the target is.
  const std::vector<ParamInfo> srcTar = {{"strSrcFile", T::String}, {"strTarFile", T::String}};
  const std::vector<ParamInfo> srcTarName = {{"strSrcFileName", T::String},
                                             {"strTarFileName", T::String}};
  const std::vector<ParamInfo> fileName = {{"strFileName", T::String}};
  const std::vector<ParamInfo> replaceAt = {{"strFileName", T::String}, {"intPos", T::I4}};
  const std::vector<ParamInfo> dir = {{"strDir", T::String}};
  const std::vector<ParamInfo> dirPath = {{"strDirPath", T::String}};
  const std::vector<ParamInfo> label = {{"strVolumeLabel", T::String}};
  // Numbers and memories do not pair up evenly: 45 is external and 46 internal, but 49 is internal
  // and 50 external, so the template argument has to match the name in each row. Numbers 87 to 90
  // run the same two refresh functions as 47 and 48.
  return {
      method("FormatExternalMemory", 45, T::Bool, {}, format<kCard>),
      method("FormatInternalMemory", 46, T::Bool, {}, format<kInternal>),
      method("RefreshExternalMemory", 47, T::Bool, {}, refreshMemory<kCard>),
      method("RefreshInternalMemory", 48, T::Bool, {}, refreshMemory<kInternal>),
      method("ListDirInExternalMemory", kListDirInExternalMemory, T::Bool, dirPath, listDir<kCard>),
      method("ListDirInInternalMemory", kListDirInInternalMemory, T::Bool, dirPath,
             listDir<kInternal>),
      method("CopyToInternalMemory", 49, T::Bool, srcTar, copyTo<kInternal>),
      method("CopyToExternalMemory", 50, T::Bool, srcTar, copyTo<kCard>),
      method("DeleteFileInExternalMemory", 51, T::Bool, fileName, deleteFile<kCard>),
      method("DeleteFileInInternalMemory", 52, T::Bool, fileName, deleteFile<kInternal>),
      method("CopyFromExternalMemory", 63, T::Bool, srcTarName, copyFrom<kCard>),
      method("CopyFromInternalMemory", 64, T::Bool, srcTarName, copyFrom<kInternal>),
      method("RenameInInternalMemory", 66, T::Bool, srcTar, rename<kInternal>),
      method("RenameInExternalMemory", 67, T::Bool, srcTar, rename<kCard>),
      method("ReplaceInExternalMemory", 74, T::Bool, replaceAt, replace<kCard>),
      method("ReplaceInInternalMemory", 75, T::Bool, replaceAt, replace<kInternal>),
      method("TransferToInternalMemory", 76, T::Bool, fileName, moveInto<kInternal>),
      method("TransferToExternalMemory", 77, T::Bool, fileName, moveInto<kCard>),
      method("RefreshRootDirInInternalMemory", 87, T::Bool, {}, refreshMemory<kInternal>),
      method("RefreshRootDirInExternalMemory", 88, T::Bool, {}, refreshMemory<kCard>),
      // The whole memory is listed; the path is not used.
      method("RefreshSubDirInInternalMemory", 89, T::Bool, dirPath, refreshMemory<kInternal>),
      method("RefreshSubDirInExternalMemory", 90, T::Bool, dirPath, refreshMemory<kCard>),
      method("MakeDirInInternalMemory", 103, T::Bool, dir, makeDir<kInternal>),
      method("MakeDirInExternalMemory", 104, T::Bool, dir, makeDir<kCard>),
      method("RemoveDirInInternalMemory", 105, T::Bool, dir, removeDir<kInternal>),
      method("RemoveDirInExternalMemory", 106, T::Bool, dir, removeDir<kCard>),
      method("GetSongInfoFromInternalMemory", 111, T::Bool, fileName, songInfoOf<kInternal>),
      method("GetSongInfoFromExternalMemory", 112, T::Bool, fileName, songInfoOf<kCard>),
      method("GetTitleFromResult", 113, T::String, {},
             [](CTunelinkCtrl& c, Args) { return fromPlayer(c.songInfo()[0]); }),
      method("GetArtistFromResult", 114, T::String, {},
             [](CTunelinkCtrl& c, Args) { return fromPlayer(c.songInfo()[2]); }),
      method("GetAlbumFromResult", 115, T::String, {},
             [](CTunelinkCtrl& c, Args) { return fromPlayer(c.songInfo()[1]); }),
      method("SetVolumeLabelInInternalMemory", 123, T::Bool, label, setLabel<kInternal>),
      method("SetVolumeLabelInExternalMemory", 124, T::Bool, label, setLabel<kCard>),
  };
}

}  // namespace plyrlink::methods
