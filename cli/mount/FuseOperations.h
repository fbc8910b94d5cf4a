#pragma once
// The file-system calls of the kernel, as libfuse hands them over, answered by a PlayerFolder
// (the private data of the fuse object).

#define FUSE_USE_VERSION 31
#include <fuse.h>
#include <fuse_lowlevel.h>

namespace plyr::mount {

const fuse_operations& playerOperations();
// Whether a call of the kernel is being answered (and may be talking to the player); safe from
// any thread.
bool playerCallRunning();

}  // namespace plyr::mount
