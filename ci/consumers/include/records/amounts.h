// This program's own records, whose names happen to be names of zarn's too.
#ifndef LIST_FCS_RECORDS_AMOUNTS_H_
#define LIST_FCS_RECORDS_AMOUNTS_H_

#include <string>

struct Planet {
  int number;
  std::string fc;
};

// Keeps the directory for the program's own use; returns false for an empty one.
bool SetGameDirectory(const char *directory);
// The directory last kept, "" before.
const char *OwnGameDirectory();

#endif  // LIST_FCS_RECORDS_AMOUNTS_H_
