// The program-wide game directory and the opening of its files by bare name: the calls of
// game_files.h on one GameFiles object of the program's own, whose directory SetGameDirectory
// sets and whose current-directory fallback is on. Names are looked up, and only regular files
// opened, as game_files.h says.
//
// Nothing here prints anything; failures show only as the return values. Where a no-memory
// handler that throws is installed (see xstring.h), a call may throw std::bad_alloc when a path
// cannot be had; nothing is then left open.
//
// Not thread-safe: the game directory is program-wide and SetGameDirectory replaces it while
// every lookup reads it, so calls here are for one thread at a time. A program that works on
// several games at once, or from several threads, holds a GameFiles (or a Game) per game instead.
#ifndef ZARN_GAMEFILES_GAME_DIRECTORY_H_
#define ZARN_GAMEFILES_GAME_DIRECTORY_H_

#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "zarn/gamefiles/game_file_update.h"
#include "zarn/gamefiles/game_files.h"
#include "zarn/strings/xstring.h"

namespace zarn {

// Stores the directory (whatever the result) and returns whether directory + "/gen.hst" is a
// regular file that can be opened for reading.
bool SetGameDirectory(const char *directory);

// The directory last stored by SetGameDirectory; "" before the first call.
const XString &GameDirectory();

// Opens the file `name` of the game directory. Modes: 'r' read ("rb"), 'w' update in place
// ("rb+", never creates), 'o' create or truncate ("wb", as CreateGameFile with no others, so
// never through a link or of a file with a second name), anything else read. With `fallback`,
// 'r' falls back to the current directory when the game directory's file cannot be opened, and
// 'w' first copies the current directory's file into the game directory when the game
// directory's is missing or empty (a failed copy shows only as a failed or empty open; a new
// copy gets the default permissions).
// Returns a stream the caller owns and closes, or null when the file cannot be opened (errno is
// ENOMEM when memory for the stream or the lookup ran out).
FILE *OpenGameFile(const char *name, bool fallback, char mode);

// Opens `name` of the game directory for writing from its start: an existing regular file is
// reused and cut to 0 bytes, a missing one created. The file must be the game directory's own:
// an entry found for `name` that is a symbolic link (on Windows, a reparse point), dangling or
// not, is refused, and so is a file with a second name (a link count above 1) and one that is the
// same file (by identity, so through any link) as one of `others`, bare names of the game
// directory looked up as above; all before anything is cut. It takes no lock: runs that must not
// overlap hold the GameLock first. Returns a stream the caller owns and closes, or null when the
// file cannot be opened or created, is a link, has a second name or is one of `others` (the file,
// and anything a link leads to, is then left as it was, unless only the stream could not be had:
// errno is then ENOMEM, and the file has been cut).
FILE *CreateGameFile(const char *name, std::initializer_list<const char *> others);

// The identity of the file that `stream` (one of OpenGameFile's, say) has open, in *identity.
// False, and *identity left as it was, when the stream is null or the system cannot tell it.
bool IdentifyGameFile(FILE *stream, FileIdentity *identity);

// Reads up to `size` bytes at `offset` of the file that `stream` (one of OpenGameFile's) has open
// into `bytes`, straight from the file with positioned reads: one when the file holds them all.
// The stream's own buffer and position play no part, and are not to be counted on afterwards.
// Returns how many bytes it read, fewer than `size` only where the file ends, or -1 (errno set)
// when the stream is null, the offset is negative or a read fails.
int64_t ReadGameFileAt(FILE *stream, int64_t offset, char *bytes, size_t size);

// The path under which `name` is found in `directory` by the lookup rule above: the existing
// entry when there is one, else directory + "/" + name. A null directory means the current one
// and yields the bare name (or the entry found for it); the empty one, which names none, yields
// the separator and the name, and nothing is looked up.
XString ResolveGameFileName(const char *directory, const char *name);

}  // namespace zarn

#endif  // ZARN_GAMEFILES_GAME_DIRECTORY_H_
