#include "zarn/gamefiles/game_file_update.h"

#include "zarn/gamefiles/internal/regular_file.h"

namespace zarn {

GameFileUpdate::GameFileUpdate(const char *name, bool fallback)
    : name_(name), fallback_(fallback), check_(false) {}

GameFileUpdate::GameFileUpdate(const char *name, const FileIdentity &loaded)
    : name_(name), fallback_(false), check_(true), loaded_(loaded) {}

GameFileUpdate::~GameFileUpdate() {
  Close();
}

bool GameFileUpdate::Open() {
  if (descriptor_ >= 0) {
    return true;
  }
  const int descriptor = internal::OpenGameDescriptor(name_, fallback_, 'w');
  if (descriptor < 0) {
    return false;
  }
  FileIdentity opened;
  if (check_ && (!internal::IdentifyDescriptor(descriptor, &opened) || opened != loaded_)) {
    // Another file now has the name: writing the records loaded from the old one into it would
    // put stale data into a file that was never read.
    internal::CloseDescriptor(descriptor);
    return false;
  }
  descriptor_ = descriptor;
  return true;
}

bool GameFileUpdate::WriteAt(int64_t offset, const char *bytes, size_t size) {
  return Open() && internal::WriteAt(descriptor_, offset, bytes, size);
}

bool GameFileUpdate::Close() {
  if (descriptor_ < 0) {
    return true;
  }
  const int descriptor = descriptor_;
  descriptor_ = -1;
  return internal::CloseDescriptor(descriptor);
}

}  // namespace zarn
