// Internal to the game-file library: the opening of a game file by bare name, for the game-file
// update, which needs the descriptor rather than a stream. Not installed.
//
// For one thread at a time, as the game directory itself (game_directory.h).
#ifndef ZARN_GAMEFILES_INTERNAL_GAME_DIRECTORY_H_
#define ZARN_GAMEFILES_INTERNAL_GAME_DIRECTORY_H_

namespace zarn {
namespace internal {

// Opens `name` of the game directory as OpenGameFile does, but gives the descriptor, which the
// caller closes. -1 with errno set when it cannot be opened.
int OpenGameDescriptor(const char *name, bool fallback, char mode);

}  // namespace internal
}  // namespace zarn

#endif  // ZARN_GAMEFILES_INTERNAL_GAME_DIRECTORY_H_
