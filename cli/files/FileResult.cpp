/*
 * Sorts the control's error codes in two ways: into the errno for a failed operation, and into
 * those that make going on with a batch pointless.
 */
#include "FileResult.h"

#include <cerrno>

#include "plyrlink_errors.h"

namespace plyr {

int errnoForControlError(int code) {
  switch (code) {
    case PLYRLINK_ERROR_WRITE_PROTECTED:
      return EROFS;
    case PLYRLINK_ERROR_INSUFFICIENT_MEMORY:
    case PLYRLINK_ERROR_NO_SEND_MEMORY:
    case PLYRLINK_ERROR_INSUFFICIENT_SPACE:
    case PLYRLINK_ERROR_TARGET_FULL:
    case PLYRLINK_ERROR_ROOT_DIR_FULL:
      return ENOSPC;
    case PLYRLINK_ERROR_FILE_EXISTS:
    case PLYRLINK_ERROR_DUPLICATE_NAME:
    case PLYRLINK_ERROR_SAME_FILE_ON_TARGET:
    case PLYRLINK_ERROR_DIR_EXISTS:
      return EEXIST;
    case PLYRLINK_ERROR_FILE_MISSING:
    case PLYRLINK_ERROR_ERASE_MISSING:
      return ENOENT;
    case PLYRLINK_ERROR_BAD_NAME:
      return EINVAL;
    case PLYRLINK_ERROR_NO_CARD:
      return ENXIO;
    case PLYRLINK_ERROR_EMPTY_FILE:
      return EINVAL;
    // Code 0 lands here too, so a step that failed without a reported reason still yields a
    // nonzero errno and cannot pass for success.
    default:
      return EIO;
  }
}

bool endsBatch(int code) {
  switch (code) {
    case PLYRLINK_ERROR_WRITE_PROTECTED:
    case PLYRLINK_ERROR_INSUFFICIENT_MEMORY:
    case PLYRLINK_ERROR_NO_SEND_MEMORY:
    case PLYRLINK_ERROR_INSUFFICIENT_SPACE:
    case PLYRLINK_ERROR_TARGET_FULL:
    case PLYRLINK_ERROR_ROOT_DIR_FULL:
    case PLYRLINK_ERROR_NO_CARD:
    case PLYRLINK_ERROR_PLAYER_DISCONNECTED:
    case PLYRLINK_ERROR_CANNOT_CONNECT:
      return true;
    // Unlisted codes, such as a bad name or an existing file, concern one file, so the batch goes
    // on.
    default:
      return false;
  }
}

}  // namespace plyr
