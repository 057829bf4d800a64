#include "zarn/gamefiles/game_directory.h"

#include <cerrno>

#include "zarn/gamefiles/internal/game_files.h"
#include "zarn/gamefiles/internal/regular_file.h"

namespace zarn {

namespace internal {

GameFiles &DefaultGameFiles() {
  // Program-wide: constructed before main runs, released after exit is requested. Its directory
  // is unset until SetGameDirectory, which names no directory, as "" does.
  static GameFiles files(nullptr, true);
  return files;
}

int64_t ReadGameFileIn(const GameFiles &files, FILE *stream, int64_t offset, char *bytes,
                       size_t size) {
  if (stream == nullptr) {
    errno = EINVAL;
    return -1;
  }
  return ReadAt(files.file_system(), fileno(stream), offset, bytes, size);
}

}  // namespace internal

bool SetGameDirectory(const char *directory) {
  GameFiles &files = internal::DefaultGameFiles();
  files.directory_ = directory;
  return files.Probe("gen.hst");
}

const XString &GameDirectory() {
  return internal::DefaultGameFiles().directory();
}

XString ResolveGameFileName(const char *directory, const char *name) {
  return internal::ResolveIn(internal::FileSystem::System(), directory, name);
}

FILE *OpenGameFile(const char *name, bool fallback, char mode) {
  return internal::StreamIn(internal::DefaultGameFiles(), name, fallback, mode);
}

bool IdentifyGameFile(FILE *stream, FileIdentity *identity) {
  return stream != nullptr &&
         internal::IdentifyDescriptor(internal::FileSystem::System(), fileno(stream), identity);
}

int64_t ReadGameFileAt(FILE *stream, int64_t offset, char *bytes, size_t size) {
  return internal::ReadGameFileIn(internal::DefaultGameFiles(), stream, offset, bytes, size);
}

FILE *CreateGameFile(const char *name, std::initializer_list<const char *> others) {
  return internal::CreateStreamIn(internal::DefaultGameFiles(), name, others);
}

}  // namespace zarn
