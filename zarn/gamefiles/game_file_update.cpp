#include "zarn/gamefiles/game_file_update.h"

#include "zarn/gamefiles/internal/regular_file.h"

namespace zarn {

GameFileUpdate::GameFileUpdate(const char *name, bool fallback)
    : name_(name), fallback_(fallback) {}

GameFileUpdate::~GameFileUpdate() {
  Close();
}

bool GameFileUpdate::Bind(FILE *read) {
  if (held_ >= 0) {
    internal::CloseDescriptor(held_);
  }
  bound_ = true;
  loaded_ = FileIdentity();
  held_ = read != nullptr ? internal::DuplicateDescriptor(fileno(read)) : -1;
  if (held_ >= 0 && !internal::IdentifyDescriptor(held_, &loaded_)) {
    loaded_ = FileIdentity();
  }
  return held_ >= 0 && loaded_ != FileIdentity();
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
  if (bound_ && (!internal::IdentifyDescriptor(descriptor, &opened) || opened != loaded_)) {
    // Another file now has the name: writing the records loaded from the old one into it would
    // put stale data into a file that was never read.
    internal::CloseDescriptor(descriptor);
    return false;
  }
  descriptor_ = descriptor;
  // The update's own descriptor keeps the file from going away now.
  if (held_ >= 0) {
    internal::CloseDescriptor(held_);
    held_ = -1;
  }
  return true;
}

bool GameFileUpdate::WriteAt(int64_t offset, const char *bytes, size_t size) {
  return Open() && internal::WriteAt(descriptor_, offset, bytes, size);
}

bool GameFileUpdate::Close() {
  if (held_ >= 0) {
    internal::CloseDescriptor(held_);
    held_ = -1;
  }
  if (descriptor_ < 0) {
    return true;
  }
  const int descriptor = descriptor_;
  descriptor_ = -1;
  return internal::CloseDescriptor(descriptor);
}

}  // namespace zarn
