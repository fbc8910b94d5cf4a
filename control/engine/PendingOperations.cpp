// Operations whose player commands are not supported yet: each fails without touching the link.

#include "PlayerEngine.h"

namespace plyrlink {

int PlayerEngine::base_FormatMemory(int) { return 0; }
int PlayerEngine::base_OpenStream(int, const std::string&, uint32_t) { return 0; }

}  // namespace plyrlink
