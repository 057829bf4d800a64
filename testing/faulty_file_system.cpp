/*
 * Passes file operations on to the system's own file system, first letting a list of faults decide
 * whether a call is to fail or move fewer bytes. Calls that can fault go through Next, which
 * counts them by kind and file name and moves the matching faults on; Fails turns its verdict into
 * an errno, and Transfer applies it to reads and writes. Calls on a descriptor are matched through
 * names_, which is filled when a descriptor is opened or duplicated here and cleared by
 * CloseDescriptor. Operations with no FaultCall kind go straight through, uncounted.
 */
#include "testing/faulty_file_system.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace testing_support {

using zarn::FileIdentity;
using zarn::XString;
using zarn::internal::EntryKind;
using zarn::internal::FileFacts;
using zarn::internal::FileSystem;
using zarn::internal::LockTry;

namespace {

// The last component of a path, A-Z made a-z, so that a fault on pdata.hst finds PDATA.HST too.
std::string FileOf(const char *path) {
  std::string name(path != nullptr ? path : "");
  // Either separator ends a directory part: "saves/old\PDATA.HST" becomes "pdata.hst", and a path
  // that ends in a separator gives an empty name.
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) {
    name.erase(0, slash + 1);
  }
  for (char &c : name) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return name;
}

}  // namespace

bool FaultyFileSystem::Reaches(int directory, const char *path, int flags) {
  if ((flags & zarn::internal::kOpenFlags.create_new) != 0) {
    return true;
  }
  EntryKind kind = EntryKind::kOther;
  bool link = false;
  const int error = errno;
  // Only ENOENT means that nothing is there: a lookup refused for another reason still counts as
  // reaching a file. errno is put back afterwards, so that this extra lookup leaves no trace in
  // it.
  const bool there = system_.LookAtEntry(directory, path, &kind, &link) || errno != ENOENT;
  errno = error;
  return there;
}

// seen_ and armed_ take their size from faults_, not from the parameter, which is empty once moved
// from; this relies on faults_ being declared before them in the class.
FaultyFileSystem::FaultyFileSystem(std::vector<FileFault> faults)
    : system_(FileSystem::System()),
      faults_(std::move(faults)),
      seen_(faults_.size(), 0),
      armed_(faults_.size(), false) {
  for (FileFault &fault : faults_) {
    fault.file = FileOf(fault.file.c_str());
  }
}

int FaultyFileSystem::calls(FaultCall call, const std::string &file) const {
  const auto found = counts_.find({static_cast<int>(call), FileOf(file.c_str())});
  return found == counts_.end() ? 0 : found->second;
}

FaultyFileSystem::Verdict FaultyFileSystem::Next(FaultCall call, const std::string &file,
                                                 const FileFault **fault) {
  ++counts_[{static_cast<int>(call), file}];
  Verdict verdict = Verdict::kPass;
  // The loop goes on after a match, because every matching fault has to count this call: with lock
  // faults for calls 1 and 2, the first call also brings the second fault's count to 1.
  for (size_t i = 0; i < faults_.size(); ++i) {
    const FileFault &candidate = faults_[i];
    if (candidate.call != call || (!candidate.file.empty() && candidate.file != file)) {
      continue;
    }
    const int seen = ++seen_[i];
    Verdict now = Verdict::kPass;
    // With nth 1 and cut 3, call 1 is cut and arms the fault, call 2 fails and disarms it, and
    // call 3 passes unless the fault is lasting.
    if (armed_[i]) {
      armed_[i] = false;  // a lasting fault fails on below
      now = Verdict::kFail;
    } else if (seen == candidate.nth) {
      // Other kinds move no bytes, so a cut set for them is ignored and the call fails outright.
      const bool moves = call == FaultCall::kRead || call == FaultCall::kWrite;
      now = moves && candidate.cut >= 0 ? Verdict::kCut : Verdict::kFail;
      armed_[i] = now == Verdict::kCut;
    } else if (seen > candidate.nth && candidate.lasting) {
      now = Verdict::kFail;
    }
    // The first fault in the list that strikes decides; injected_ below rises by one however many
    // strike.
    if (now != Verdict::kPass && verdict == Verdict::kPass) {
      verdict = now;
      *fault = &candidate;
    }
  }
  if (verdict != Verdict::kPass) {
    ++injected_;
  }
  return verdict;
}

bool FaultyFileSystem::Fails(FaultCall call, const std::string &file) {
  const FileFault *fault = nullptr;
  if (Next(call, file, &fault) == Verdict::kPass) {
    return false;
  }
  errno = fault->error;
  return true;
}

std::string FaultyFileSystem::NameOf(int descriptor) const {
  const auto found = names_.find(descriptor);
  return found == names_.end() ? std::string() : found->second;
}

// Runs move with the size that the verdict allows. A failing call does not reach move and reports
// 0 bytes; a cut of 3 on a 10-byte write asks move for 3 and returns its result, so the caller
// sees an ordinary short transfer.
template <typename Move>
bool FaultyFileSystem::Transfer(FaultCall call, int descriptor, size_t size, size_t *count,
                                Move move) {
  const FileFault *fault = nullptr;
  switch (Next(call, NameOf(descriptor), &fault)) {
    case Verdict::kFail:
      *count = 0;
      errno = fault->error;
      return false;
    case Verdict::kCut:
      return move(std::min(size, static_cast<size_t>(fault->cut)), count);
    case Verdict::kPass:
      break;
  }
  return move(size, count);
}

int FaultyFileSystem::HoldDirectory(const char *path, bool *readable) {
  // "." as every later call on the directory held, whatever the path's last component.
  if (Fails(FaultCall::kOpen, ".")) {
    *readable = false;
    return -1;
  }
  const int held = system_.HoldDirectory(path, readable);
  if (held >= 0) {
    names_[held] = ".";
  }
  return held;
}

bool FaultyFileSystem::LookAtPath(int directory, const char *path, EntryKind *kind) {
  return system_.LookAtPath(directory, path, kind);
}

bool FaultyFileSystem::LookAtEntry(int directory, const char *path, EntryKind *kind, bool *link) {
  return system_.LookAtEntry(directory, path, kind, link);
}

bool FaultyFileSystem::LookAtDescriptor(int descriptor, EntryKind *kind) {
  return system_.LookAtDescriptor(descriptor, kind);
}

int FaultyFileSystem::OpenPath(int directory, const char *path, int flags) {
  const std::string name = FileOf(path);
  // Reaches is asked first, so that an open of a missing name is neither counted nor failed here
  // and gets the system's own answer.
  if (Reaches(directory, path, flags) && Fails(FaultCall::kOpen, name)) {
    return -1;
  }
  const int descriptor = system_.OpenPath(directory, path, flags);
  if (descriptor >= 0) {
    names_[descriptor] = name;
  }
  return descriptor;
}

bool FaultyFileSystem::MakeBlocking(int descriptor, int flags) {
  return system_.MakeBlocking(descriptor, flags);
}

int FaultyFileSystem::OpenDirectory(int directory, const char *path) {
  const std::string name = FileOf(path);
  if (Fails(FaultCall::kOpen, name)) {
    return -1;
  }
  const int descriptor = system_.OpenDirectory(directory, path);
  if (descriptor >= 0) {
    names_[descriptor] = name;
  }
  return descriptor;
}

bool FaultyFileSystem::MayBeSpelledOtherwise(int directory, const char *path) {
  return system_.MayBeSpelledOtherwise(directory, path);
}

bool FaultyFileSystem::FindCaseVariant(int held, const char *path, const char *name,
                                       XString *variant) {
  return system_.FindCaseVariant(held, path, name, variant);
}

// Reads and writes made through the stream do not come back to this object, so no fault touches
// them.
FILE *FaultyFileSystem::OpenStream(int descriptor, const char *mode) {
  return system_.OpenStream(descriptor, mode);
}

int FaultyFileSystem::DuplicateDescriptor(int descriptor) {
  const int second = system_.DuplicateDescriptor(descriptor);
  if (second >= 0) {
    names_[second] = NameOf(descriptor);
  }
  return second;
}

bool FaultyFileSystem::IdentifyPath(int directory, const char *path, FileIdentity *identity) {
  if (Reaches(directory, path, 0) && Fails(FaultCall::kIdentity, FileOf(path))) {
    return false;
  }
  return system_.IdentifyPath(directory, path, identity);
}

bool FaultyFileSystem::DescribeDescriptor(int descriptor, FileFacts *facts) {
  if (Fails(FaultCall::kIdentity, NameOf(descriptor))) {
    return false;
  }
  return system_.DescribeDescriptor(descriptor, facts);
}

bool FaultyFileSystem::ReadSome(int descriptor, char *bytes, size_t size, size_t *count) {
  return Transfer(FaultCall::kRead, descriptor, size, count, [&](size_t part, size_t *moved) {
    return system_.ReadSome(descriptor, bytes, part, moved);
  });
}

bool FaultyFileSystem::WriteSome(int descriptor, const char *bytes, size_t size, size_t *count) {
  return Transfer(FaultCall::kWrite, descriptor, size, count, [&](size_t part, size_t *moved) {
    return system_.WriteSome(descriptor, bytes, part, moved);
  });
}

bool FaultyFileSystem::ReadOnceAt(int descriptor, int64_t offset, char *bytes, size_t size,
                                  size_t *count) {
  // Shares its count with ReadSome: a fault on the second read strikes whichever of the two makes
  // that call.
  return Transfer(FaultCall::kRead, descriptor, size, count, [&](size_t part, size_t *moved) {
    return system_.ReadOnceAt(descriptor, offset, bytes, part, moved);
  });
}

bool FaultyFileSystem::WriteOnceAt(int descriptor, int64_t offset, const char *bytes, size_t size,
                                   size_t *count) {
  return Transfer(FaultCall::kWrite, descriptor, size, count, [&](size_t part, size_t *moved) {
    return system_.WriteOnceAt(descriptor, offset, bytes, part, moved);
  });
}

bool FaultyFileSystem::SetFileLength(int descriptor, int64_t length) {
  // An injected failure returns before the system is asked, so the file keeps its length.
  if (Fails(FaultCall::kLength, NameOf(descriptor))) {
    return false;
  }
  return system_.SetFileLength(descriptor, length);
}

bool FaultyFileSystem::FlushToDevice(int descriptor) {
  if (Fails(FaultCall::kFlush, NameOf(descriptor))) {
    return false;
  }
  return system_.FlushToDevice(descriptor);
}

bool FaultyFileSystem::CloseDescriptor(int descriptor) {
  // The name goes even if the close then fails.
  names_.erase(descriptor);
  return system_.CloseDescriptor(descriptor);
}

LockTry FaultyFileSystem::TryLockFile(int descriptor) {
  const FileFault *fault = nullptr;
  // Next is called directly, not through Fails, because EWOULDBLOCK has to become kBusy, and errno
  // is then left alone.
  if (Next(FaultCall::kLock, NameOf(descriptor), &fault) != Verdict::kPass) {
    if (fault->error == EWOULDBLOCK) {
      return LockTry::kBusy;
    }
    errno = fault->error;
    return LockTry::kFailed;
  }
  return system_.TryLockFile(descriptor);
}

bool FaultyFileSystem::UnlockFile(int descriptor) {
  return system_.UnlockFile(descriptor);
}

}  // namespace testing_support
