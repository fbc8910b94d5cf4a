// Members that change what a player memory holds: format, refresh, copy, delete, rename,
// reorder, move between memories, directories, labels and song information.

#include <algorithm>

#include "MethodHelpers.h"

namespace plyrlink::methods {

namespace {
constexpr uint32_t kTransferSettleMs = 2000;
constexpr size_t kSongInfoBytes = 127;  // each result buffer holds 128 bytes
// Members of ours, numbered apart from the published ones.
constexpr Dispid kListDirInExternalMemory = 200;
constexpr Dispid kListDirInInternalMemory = 201;

// A failed refresh leaves an empty list behind.
Variant refresh(CTunelinkCtrl& c, int memory) {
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
  FileList& list = c.engine().fileList(memory);
  list.freeSpace = 0;
  list.totalSpace = 0;
  list.count = 0;
  return boolResult(retryCycle(c, [&c, memory, &path] {
    PlayerEngine& e = c.engine();
    if (!e.model.changesDirectory) return e.base_ListDir(memory, path);
    const bool closed = !path.empty() && path.back() == '\\';
    return e.base_ListSubDir(memory, closed ? path : path + '\\');
  }));
}

Variant transfer(CTunelinkCtrl& c, int source, const std::string& name) {
  return boolResult(oneShotCall(c, [&c, source, &name] {
    const int result = c.engine().base_TransferFile(source, name);
    c.engine().clock().sleepMs(kTransferSettleMs);
    return result;
  }));
}

Variant songInfo(CTunelinkCtrl& c, int memory, const std::string& path) {
  std::string title, album, artist;
  const int result = forcedRetryCycle(
      c, [&] { return c.engine().base_GetSongInfo(memory, path, title, album, artist); });
  auto& buffers = c.songInfo();
  buffers[0] = title.substr(0, kSongInfoBytes);
  buffers[1] = album.substr(0, kSongInfoBytes);
  buffers[2] = artist.substr(0, kSongInfoBytes);
  return boolResult(result);
}
}  // namespace

std::vector<MemberEntry> fileMethods() {
  using T = ParamType;
  using C = CTunelinkCtrl;
  const std::vector<ParamInfo> srcTar = {{"strSrcFile", T::String}, {"strTarFile", T::String}};
  const std::vector<ParamInfo> srcTarName = {{"strSrcFileName", T::String},
                                             {"strTarFileName", T::String}};
  const std::vector<ParamInfo> fileName = {{"strFileName", T::String}};
  const std::vector<ParamInfo> replace = {{"strFileName", T::String}, {"intPos", T::I4}};
  const std::vector<ParamInfo> dir = {{"strDir", T::String}};
  const std::vector<ParamInfo> dirPath = {{"strDirPath", T::String}};
  const std::vector<ParamInfo> label = {{"strVolumeLabel", T::String}};
  return {
      method("FormatExternalMemory", 45, T::Bool, {},
             [](C& c, Args) {
               return boolResult(retryCycle(c, [&c] { return c.engine().base_FormatMemory(1); }));
             }),
      method("FormatInternalMemory", 46, T::Bool, {},
             [](C& c, Args) {
               return boolResult(retryCycle(c, [&c] { return c.engine().base_FormatMemory(2); }));
             }),
      method("RefreshExternalMemory", 47, T::Bool, {},
             [](C& c, Args) { return refresh(c, kExternal); }),
      method("RefreshInternalMemory", 48, T::Bool, {},
             [](C& c, Args) { return refresh(c, kInternal); }),
      method("ListDirInExternalMemory", kListDirInExternalMemory, T::Bool, dirPath,
             [](C& c, Args a) { return listDirectory(c, kExternal, playerText(a[0])); }),
      method("ListDirInInternalMemory", kListDirInInternalMemory, T::Bool, dirPath,
             [](C& c, Args a) { return listDirectory(c, kInternal, playerText(a[0])); }),
      method("CopyToInternalMemory", 49, T::Bool, srcTar,
             [](C& c, Args a) {
               const std::string source = a[0].asString(), target = playerText(a[1]);
               return boolResult(retryCycle(
                   c, [&] { return c.engine().base_SendFile(kInternal, source, target); }));
             }),
      method("CopyToExternalMemory", 50, T::Bool, srcTar,
             [](C& c, Args a) {
               const std::string source = a[0].asString(), target = playerText(a[1]);
               return boolResult(retryCycle(
                   c, [&] { return c.engine().base_SendFile(kExternal, source, target); }));
             }),
      method("DeleteFileInExternalMemory", 51, T::Bool, {{"strFileName", T::String}},
             [](C& c, Args a) {
               const std::string name = playerText(a[0]);
               return boolResult(
                   retryCycle(c, [&] { return c.engine().base_DeleteFile(kExternal, name); }));
             }),
      method("DeleteFileInInternalMemory", 52, T::Bool, {{"strFileName", T::String}},
             [](C& c, Args a) {
               const std::string name = playerText(a[0]);
               return boolResult(
                   retryCycle(c, [&] { return c.engine().base_DeleteFile(kInternal, name); }));
             }),
      method("CopyFromExternalMemory", 63, T::Bool, srcTarName,
             [](C& c, Args a) {
               const std::string source = playerText(a[0]), target = a[1].asString();
               return boolResult(retryCycle(
                   c, [&] { return c.engine().base_CopyFromMemory(kExternal, source, target); }));
             }),
      method("CopyFromInternalMemory", 64, T::Bool, srcTarName,
             [](C& c, Args a) {
               const std::string source = playerText(a[0]), target = a[1].asString();
               return boolResult(retryCycle(
                   c, [&] { return c.engine().base_CopyFromMemory(kInternal, source, target); }));
             }),
      method("RenameInInternalMemory", 66, T::Bool, srcTar,
             [](C& c, Args a) {
               const std::string from = playerText(a[0]), to = playerText(a[1]);
               return boolResult(
                   retryCycle(c, [&] { return c.engine().base_RenameFile(kInternal, from, to); }));
             }),
      method("RenameInExternalMemory", 67, T::Bool, srcTar,
             [](C& c, Args a) {
               const std::string from = playerText(a[0]), to = playerText(a[1]);
               return boolResult(
                   retryCycle(c, [&] { return c.engine().base_RenameFile(kExternal, from, to); }));
             }),
      method("ReplaceInExternalMemory", 74, T::Bool, replace,
             [](C& c, Args a) {
               const std::string name = playerText(a[0]);
               const int position = a[1].asI4();
               return boolResult(retryCycle(
                   c, [&] { return c.engine().base_ReplaceFile(kExternal, name, position); }));
             }),
      method("ReplaceInInternalMemory", 75, T::Bool, replace,
             [](C& c, Args a) {
               const std::string name = playerText(a[0]);
               const int position = a[1].asI4();
               return boolResult(retryCycle(
                   c, [&] { return c.engine().base_ReplaceFile(kInternal, name, position); }));
             }),
      method("TransferToInternalMemory", 76, T::Bool, fileName,
             [](C& c, Args a) { return transfer(c, kExternal, playerText(a[0])); }),
      method("TransferToExternalMemory", 77, T::Bool, fileName,
             [](C& c, Args a) { return transfer(c, kInternal, playerText(a[0])); }),
      method("RefreshRootDirInInternalMemory", 87, T::Bool, {},
             [](C& c, Args) { return refresh(c, kInternal); }),
      method("RefreshRootDirInExternalMemory", 88, T::Bool, {},
             [](C& c, Args) { return refresh(c, kExternal); }),
      // The whole memory is listed; the path is not used.
      method("RefreshSubDirInInternalMemory", 89, T::Bool, {{"strDirPath", T::String}},
             [](C& c, Args) { return refresh(c, kInternal); }),
      method("RefreshSubDirInExternalMemory", 90, T::Bool, {{"strDirPath", T::String}},
             [](C& c, Args) { return refresh(c, kExternal); }),
      method("MakeDirInInternalMemory", 103, T::Bool, dir,
             [](C& c, Args a) {
               const std::string path = playerText(a[0]);
               return boolResult(
                   forcedRetryCycle(c, [&] { return c.engine().base_MakeDir(kInternal, path); }));
             }),
      method("MakeDirInExternalMemory", 104, T::Bool, dir,
             [](C& c, Args a) {
               const std::string path = playerText(a[0]);
               return boolResult(
                   forcedRetryCycle(c, [&] { return c.engine().base_MakeDir(kExternal, path); }));
             }),
      method("RemoveDirInInternalMemory", 105, T::Bool, dir,
             [](C& c, Args a) {
               const std::string path = playerText(a[0]);
               return boolResult(
                   forcedRetryCycle(c, [&] { return c.engine().base_RemoveDir(kInternal, path); }));
             }),
      method("RemoveDirInExternalMemory", 106, T::Bool, dir,
             [](C& c, Args a) {
               const std::string path = playerText(a[0]);
               return boolResult(
                   forcedRetryCycle(c, [&] { return c.engine().base_RemoveDir(kExternal, path); }));
             }),
      method("GetSongInfoFromInternalMemory", 111, T::Bool, fileName,
             [](C& c, Args a) { return songInfo(c, kInternal, playerText(a[0])); }),
      method("GetSongInfoFromExternalMemory", 112, T::Bool, fileName,
             [](C& c, Args a) { return songInfo(c, kExternal, playerText(a[0])); }),
      method("GetTitleFromResult", 113, T::String, {},
             [](C& c, Args) { return fromPlayer(c.songInfo()[0]); }),
      method("GetArtistFromResult", 114, T::String, {},
             [](C& c, Args) { return fromPlayer(c.songInfo()[2]); }),
      method("GetAlbumFromResult", 115, T::String, {},
             [](C& c, Args) { return fromPlayer(c.songInfo()[1]); }),
      method("SetVolumeLabelInInternalMemory", 123, T::Bool, label,
             [](C& c, Args a) {
               const std::string text = playerText(a[0]);
               return boolResult(forcedRetryCycle(
                   c, [&] { return c.engine().base_SetVolumeLabel(kInternal, text); }));
             }),
      method("SetVolumeLabelInExternalMemory", 124, T::Bool, label,
             [](C& c, Args a) {
               const std::string text = playerText(a[0]);
               return boolResult(forcedRetryCycle(
                   c, [&] { return c.engine().base_SetVolumeLabel(kExternal, text); }));
             }),
  };
}

}  // namespace plyrlink::methods
