// Operations whose player commands are not supported yet: each fails without touching the link.

#include "PlayerEngine.h"

namespace plyrlink {

int PlayerEngine::base_SendFile(int, const std::string&, const std::string&) { return 0; }
int PlayerEngine::base_CopyFromMemory(int, const std::string&, const std::string&) { return 0; }
int PlayerEngine::base_DeleteFile(int, const std::string&) { return 0; }
int PlayerEngine::base_FormatMemory(int) { return 0; }
int PlayerEngine::base_RenameFile(int, const std::string&, const std::string&) { return 0; }
int PlayerEngine::base_ListDir(int, const std::string&) { return 0; }
int PlayerEngine::base_ListRootDir(int) { return 0; }
int PlayerEngine::base_ListSubDir(int, const std::string&) { return 0; }
int PlayerEngine::base_MakeDir(int, const std::string&) { return 0; }
int PlayerEngine::base_RemoveDir(int, const std::string&) { return 0; }
std::string PlayerEngine::base_GetLongName(int, int) { return {}; }
std::string PlayerEngine::base_GetShortName(int, int) { return {}; }
uint32_t PlayerEngine::base_GetFileSize(int, int) { return 0; }
int PlayerEngine::base_GetFileDate(int, int, uint16_t&, uint16_t&, uint16_t&) { return 0; }
int PlayerEngine::base_GetFileTime(int, int, uint16_t&, uint16_t&, uint16_t&) { return 0; }
int PlayerEngine::base_ReplaceFile(int, const std::string&, int) { return 0; }
int PlayerEngine::base_TransferFile(int, const std::string&) { return 0; }
int PlayerEngine::base_ConvertSC4ToWAV(const std::string&, const std::string&) { return 0; }
int PlayerEngine::base_IsVoiceWave(const uint8_t*) { return 0; }
int PlayerEngine::base_ConvertVOCToWAV(const std::string&, const std::string&) { return 0; }
std::vector<uint8_t> PlayerEngine::base_MakeWaveHeader(uint32_t, int, uint32_t) { return {}; }
int PlayerEngine::base_GetPlayerStatus() { return 0; }
int PlayerEngine::base_ReadPhysicalBlock(int, uint32_t, std::vector<uint8_t>&) { return 0; }
int PlayerEngine::base_WritePhysicalBlock(int, uint32_t, const std::vector<uint8_t>&) { return 0; }
int PlayerEngine::base_CheckPlayer() { return 0; }
int PlayerEngine::base_FirmwareUpgrade(int, const std::string&) { return 0; }
int PlayerEngine::base_ChangeDir(int, const std::string&) { return 0; }
void PlayerEngine::base_MakeUniqueName(int, std::string&, const std::string&, int) {}
int PlayerEngine::base_SetDateTime() { return 0; }
int PlayerEngine::base_OpenStream(int, const std::string&, uint32_t) { return 0; }
int PlayerEngine::base_CloseFile(int) { return 0; }
int PlayerEngine::base_SetVolumeLabel(int, const std::string&) { return 0; }
int PlayerEngine::base_GetSongInfo(int, const std::string&, std::string&, std::string&,
                                   std::string&) {
  return 0;
}
int PlayerEngine::base_SendKey(uint16_t, uint16_t, uint16_t&, std::string&, int32_t&) { return 0; }
int PlayerEngine::base_RegisterSystemFont(const std::string&, int) { return 0; }

}  // namespace plyrlink
