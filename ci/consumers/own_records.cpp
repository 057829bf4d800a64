/*
 * Copies the directory into one string that both functions share.
 */
#include <string>

#include "records/amounts.h"

namespace {
std::string own_directory;
}

bool SetGameDirectory(const char *directory) {
  own_directory = directory;
  return !own_directory.empty();
}

const char *OwnGameDirectory() {
  // The next SetGameDirectory may invalidate this pointer.
  return own_directory.c_str();
}
