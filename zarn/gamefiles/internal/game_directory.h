// Internal to the game-file library: the opening of a game file by bare name, for the game-file
// update, which needs the descriptor rather than a stream. Not installed.
//
// For one thread at a time, as the game directory itself (game_directory.h).
#ifndef ZARN_GAMEFILES_INTERNAL_GAME_DIRECTORY_H_
#define ZARN_GAMEFILES_INTERNAL_GAME_DIRECTORY_H_

#include "zarn/gamefiles/game_file_update.h"

namespace zarn {
namespace internal {

// The identity of the file (links followed) that `name` names in `directory` by the lookup of
// ResolveGameFileName. False, *identity left as it was, when it names none.
bool IdentifyGameFileName(const char *directory, const char *name, FileIdentity *identity);

// Opens `name` of the game directory as OpenGameFile does, but gives the descriptor, which the
// caller closes. -1 with errno set when it cannot be opened.
int OpenGameDescriptor(const char *name, bool fallback, char mode);

}  // namespace internal
}  // namespace zarn

#endif  // ZARN_GAMEFILES_INTERNAL_GAME_DIRECTORY_H_
