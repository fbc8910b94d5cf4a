// Operations whose player commands are not supported yet: each fails without touching the link.

#include "PlayerEngine.h"

namespace plyrlink {

int PlayerEngine::base_DeleteFile(int, const std::string&) { return 0; }
int PlayerEngine::base_FormatMemory(int) { return 0; }
int PlayerEngine::base_RenameFile(int, const std::string&, const std::string&) { return 0; }
int PlayerEngine::base_MakeDir(int, const std::string&) { return 0; }
int PlayerEngine::base_RemoveDir(int, const std::string&) { return 0; }
int PlayerEngine::base_ReplaceFile(int, const std::string&, int) { return 0; }
int PlayerEngine::base_OpenStream(int, const std::string&, uint32_t) { return 0; }

}  // namespace plyrlink
