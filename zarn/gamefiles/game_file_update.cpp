#include "zarn/gamefiles/game_file_update.h"

#include <algorithm>
#include <cerrno>

#include "zarn/gamefiles/internal/game_files.h"
#include "zarn/gamefiles/internal/regular_file.h"

namespace zarn {

namespace {

// Far beyond any game file's records (pdata.hst and ship.hst have some 50 KB).
constexpr int64_t kReservedAtMost = 1 << 20;

}  // namespace

GameFileUpdate::GameFileUpdate(const GameFiles &files, const char *name, bool fallback)
    : files_(&files), name_(name), fallback_(fallback) {}

GameFileUpdate::GameFileUpdate(const char *name, bool fallback)
    : GameFileUpdate(internal::DefaultGameFiles(), name, fallback) {}

GameFileUpdate::~GameFileUpdate() {
  static_cast<void>(Close());  // no one to tell here: callers that must know call Close first
}

bool GameFileUpdate::Bind(FILE *read) {
  if (held_ >= 0) {
    files_->file_system().CloseDescriptor(held_);
  }
  bound_ = true;
  loaded_ = FileIdentity();
  kept_.clear();
  kept_offset_ = 0;
  size_ = -1;
  undo_offset_ = -1;
  held_ = read != nullptr ? files_->file_system().DuplicateDescriptor(fileno(read)) : -1;
  internal::FileFacts facts;
  if (held_ >= 0 && files_->file_system().DescribeDescriptor(held_, &facts)) {
    loaded_ = facts.identity;
    size_ = facts.size;
  }
  return held_ >= 0 && loaded_ != FileIdentity();
}

void GameFileUpdate::Remember(int64_t offset, const char *bytes, size_t size) {
  if (kept_.empty()) {
    kept_offset_ = offset;
    // The file is read on to its end, as a rule: room for the rest of it from the start spares
    // the copies of a run that grows record by record, and the pages they touch. A file with a
    // long tail gets room for its first kReservedAtMost bytes only; the run grows beyond them.
    const int64_t rest = size_ > offset ? size_ - offset : 0;
    kept_.reserve(static_cast<size_t>(std::min<int64_t>(rest, kReservedAtMost)));
  }
  if (offset == kept_offset_ + static_cast<int64_t>(kept_.size())) {
    kept_.insert(kept_.end(), bytes, bytes + size);
  }
}

void GameFileUpdate::Remember(int64_t offset, std::vector<char> &&bytes) {
  if (!kept_.empty()) {
    Remember(offset, bytes.data(), bytes.size());
    return;
  }
  kept_offset_ = offset;
  kept_.swap(bytes);
  bytes.clear();
}

bool GameFileUpdate::Open() {
  if (descriptor_ >= 0) {
    // Bound since to another file: what the update keeps is that file's, not the open one's.
    return !bound_ || opened_ == loaded_;
  }
  const int descriptor = internal::OpenDescriptorIn(*files_, name_, fallback_, 'w');
  if (descriptor < 0) {
    return false;
  }
  internal::FileFacts facts;
  const bool described = files_->file_system().DescribeDescriptor(descriptor, &facts);
  if (bound_ && (!described || facts.identity != loaded_)) {
    // Another file now has the name: writing the records loaded from the old one into it would
    // put stale data into a file that was never read.
    files_->file_system().CloseDescriptor(descriptor);
    return false;
  }
  descriptor_ = descriptor;
  // Known unbound too, so that a Bind to this very file later still lets it be written; a bound
  // update has its size from the Bind.
  opened_ = described ? facts.identity : FileIdentity();
  if (described && !bound_) {
    size_ = facts.size;
  }
  // The update's own descriptor keeps the file from going away now.
  if (held_ >= 0) {
    files_->file_system().CloseDescriptor(held_);
    held_ = -1;
  }
  return true;
}

void GameFileUpdate::Keep(int64_t offset, const char *bytes, size_t size) {
  const int64_t end = offset + static_cast<int64_t>(size);
  int64_t kept_end = kept_offset_ + static_cast<int64_t>(kept_.size());
  if (offset > kept_end && GapReadsAsZeros(kept_end)) {
    kept_.resize(static_cast<size_t>(offset - kept_offset_), '\0');
    kept_end = offset;
  } else if (kept_.empty()) {
    kept_offset_ = offset;
    kept_end = offset;
  }
  if (offset > kept_end || end <= kept_offset_) {
    return;  // not next to what is kept
  }
  const int64_t from = offset < kept_offset_ ? kept_offset_ : offset;
  if (end > kept_end) {
    kept_.resize(static_cast<size_t>(end - kept_offset_));
  }
  std::copy(bytes + (from - offset), bytes + size, kept_.begin() + (from - kept_offset_));
}

bool GameFileUpdate::GapReadsAsZeros(int64_t kept_end) const {
  // A write beyond the end of a file leaves a gap that reads as zeros; the kept bytes reach the
  // end where they reach the file's size (or begin beyond a file shorter than where they begin).
  return size_ >= 0 && kept_end >= size_;
}

bool GameFileUpdate::PutBack(int64_t offset, int64_t end, int64_t size) {
  const int64_t known_end = size >= 0 && end > size ? size : end;
  bool put_back = true;
  if (known_end > offset) {
    const int64_t kept_end = kept_offset_ + static_cast<int64_t>(kept_.size());
    put_back = offset >= kept_offset_ && known_end <= kept_end &&
               internal::WriteAt(files_->file_system(), descriptor_, offset,
                                 kept_.data() + (offset - kept_offset_),
                                 static_cast<size_t>(known_end - offset));
  }
  if (size >= 0 && end > size) {
    put_back = internal::TruncateFile(files_->file_system(), descriptor_, size) && put_back;
  }
  return put_back;
}

bool GameFileUpdate::WriteAt(int64_t offset, const char *bytes, size_t size) {
  if (!Open() || offset < 0) {
    return false;
  }
  const int64_t end = offset + static_cast<int64_t>(size);
  const int64_t kept_end = kept_offset_ + static_cast<int64_t>(kept_.size());
  // The write can be taken back when every byte it replaces is kept (bytes beyond the file's
  // end it replaces none: they are cut away again).
  const int64_t replaced_end = size_ >= 0 && end > size_ ? size_ : end;
  const bool undoable = replaced_end <= offset ||
                        (!kept_.empty() && offset >= kept_offset_ && replaced_end <= kept_end);
  // Whatever memory the kept bytes need is had before the write, so that nothing can fail
  // between a write that landed and the keeping of its bytes.
  if (undoable && replaced_end > offset) {
    replaced_.assign(kept_.begin() + (offset - kept_offset_),
                     kept_.begin() + (replaced_end - kept_offset_));
  } else {
    replaced_.clear();
  }
  if (end > kept_end && (offset <= kept_end || GapReadsAsZeros(kept_end))) {
    kept_.reserve(static_cast<size_t>(end - kept_offset_));
  } else if (kept_.empty()) {
    kept_.reserve(size);
  }
  size_t landed = 0;
  if (!internal::WriteAt(files_->file_system(), descriptor_, offset, bytes, size, &landed)) {
    if (landed > 0) {
      // Where even this fails, the residue stays: a prefix of the new bytes. The error told is
      // the write's.
      const int write_error = errno;
      PutBack(offset, offset + static_cast<int64_t>(landed), size_);
      errno = write_error;
    }
    return false;
  }
  undo_offset_ = undoable ? offset : -1;
  undo_end_ = end;
  undo_bytes_.swap(replaced_);
  undo_size_ = size_;
  Keep(offset, bytes, size);
  if (size_ >= 0 && end > size_) {
    size_ = end;
  }
  written_ = true;
  return true;
}

bool GameFileUpdate::UndoLastWrite() {
  if (undo_offset_ < 0 || descriptor_ < 0) {
    return false;
  }
  const int64_t offset = undo_offset_;
  undo_offset_ = -1;
  // The kept bytes become those from before the write again, the file's size too.
  if (!undo_bytes_.empty()) {
    std::copy(undo_bytes_.begin(), undo_bytes_.end(), kept_.begin() + (offset - kept_offset_));
  }
  if (undo_size_ >= 0 && kept_offset_ + static_cast<int64_t>(kept_.size()) > undo_size_) {
    kept_.resize(undo_size_ > kept_offset_ ? static_cast<size_t>(undo_size_ - kept_offset_) : 0);
  }
  size_ = undo_size_;
  return PutBack(offset, undo_end_, undo_size_);
}

bool GameFileUpdate::Finish() {
  if (descriptor_ < 0 || !written_) {
    return true;
  }
  const bool flushed = files_->file_system().FlushToDevice(descriptor_);
  const int flush_error = errno;
  // Renamed over, deleted, or swapped for another file: the writes went to a file the game no
  // longer has. The open file's identity was taken at its open (a default one, matching no
  // file, when the system could not tell it).
  FileIdentity named;
  const bool named_so = opened_ != FileIdentity() && internal::IdentifyIn(*files_, name_, &named) &&
                        opened_ == named &&
                        internal::StillLinked(files_->file_system(), descriptor_);
  if (!flushed) {
    errno = flush_error;  // the flush's own, not that of the lookup by case after it
  }
  return flushed && named_so;
}

bool GameFileUpdate::Close() {
  if (held_ >= 0) {
    files_->file_system().CloseDescriptor(held_);
    held_ = -1;
  }
  written_ = false;
  undo_offset_ = -1;
  if (descriptor_ < 0) {
    return true;
  }
  const int descriptor = descriptor_;
  descriptor_ = -1;
  return files_->file_system().CloseDescriptor(descriptor);
}

bool FlushStreamToDevice(FILE *stream) {
  return fflush(stream) == 0 && internal::FileSystem::System().FlushToDevice(fileno(stream));
}

bool CutStreamFile(FILE *stream, int64_t length) {
  return internal::TruncateFile(internal::FileSystem::System(), fileno(stream), length);
}

bool WriteStreamFile(FILE *stream, const char *bytes, size_t size) {
  const int descriptor = fileno(stream);
  while (size > 0) {
    size_t written = 0;
    if (!internal::FileSystem::System().WriteSome(descriptor, bytes, size, &written)) {
      return false;
    }
    if (written == 0) {
      errno = EIO;  // a write that moves nothing and tells no error would be tried for ever
      return false;
    }
    bytes += written;
    size -= written;
  }
  return true;
}

}  // namespace zarn
