// Operations whose player commands are not supported yet: each fails without touching the link.

#include "PlayerEngine.h"

namespace plyrlink {

int PlayerEngine::base_DeleteFile(int, const std::string&) { return 0; }
int PlayerEngine::base_FormatMemory(int) { return 0; }
int PlayerEngine::base_RenameFile(int, const std::string&, const std::string&) { return 0; }
int PlayerEngine::base_MakeDir(int, const std::string&) { return 0; }
int PlayerEngine::base_RemoveDir(int, const std::string&) { return 0; }
int PlayerEngine::base_ReplaceFile(int, const std::string&, int) { return 0; }
int PlayerEngine::base_TransferFile(int, const std::string&) { return 0; }
int PlayerEngine::base_ReadPhysicalBlock(int, uint32_t, std::vector<uint8_t>&) { return 0; }
int PlayerEngine::base_WritePhysicalBlock(int, uint32_t, const std::vector<uint8_t>&) { return 0; }
int PlayerEngine::base_FirmwareUpgrade(int, const std::string&) { return 0; }
int PlayerEngine::base_OpenStream(int, const std::string&, uint32_t) { return 0; }
int PlayerEngine::base_GetSongInfo(int, const std::string&, std::string&, std::string&,
                                   std::string&) {
  return 0;
}

}  // namespace plyrlink
