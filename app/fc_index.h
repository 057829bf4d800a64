// The records of one game file by the beginnings of their FCs, so that a code costs the records
// whose FC begins with it rather than every record of the file.
#ifndef ZARN_APP_FC_INDEX_H_
#define ZARN_APP_FC_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "zarn/strings/attributes.h"

// The FCs of records 1..count by their first three bytes, so that a code costs little more than
// the records whose FC begins with it rather than a comparison with every FC of the file. An FC
// is the text of its field as read (holding no NUL), of which only the first three bytes can
// ever be compared with a code. Each record keeps the key of its FC and, apart, its first byte,
// which the C library's memchr finds fast; and every beginning an FC has had is marked in a
// small table of bits, so that a code that no FC begins with costs a lookup. A change of FC
// writes a few bytes and bits and allocates nothing. Memory that runs out throws std::bad_alloc
// (from Reset alone).
class FCIndex {
 public:
  // Scans before the index is built: none. Building it over a table's FCs, read in place, costs
  // about two and a half plain scans, and every scan after it a few hundredths of one, so that
  // it pays from the second code of a list on (make bench's typical list has five).
  static constexpr int kPlainPasses = 0;

  // The first `plain_passes` scans of a set of records compare every FC the plain way; the next
  // one builds the index.
  explicit FCIndex(int plain_passes = kPlainPasses)
      : plain_passes_(plain_passes), plain_passes_left_(plain_passes) {}

  // Forgets every record: the index is unbuilt, as at first, and the plain passes start again.
  void Clear();
  // Makes the index one of records 1..count, each with the empty FC until Set gives it one.
  void Reset(int count);
  bool Built() const { return count_ > 0; }
  int Count() const { return count_; }

  // Indexes record `number` (1..count) under `fc` (which holds no NUL, as an FC read never does),
  // in place of its former FC. Inline, as Next is: they run at every change a scan makes.
  inline void Set(int number, std::string_view fc);

  // The records whose indexed FC begins with the `length` (1 to 3) bytes of `code`, none of them
  // NUL, as Next goes through them: none (a key of 0) when no FC has ever begun so. It stays good
  // until Reset or Clear, and finds the records that Set indexes under the code later too.
  struct Found {
    uint32_t key = 0;
  };
  Found Find(const char *code, size_t length) const;

  // The first record after `after` among those that `found` (from Find) stands for; 0 when there
  // is none.
  inline int Next(const Found &found, int after) const;

  // Whether the scan about to start should compare the plain way, the index being unbuilt; counts
  // the plain passes.
  bool TakePlainPass() {
    if (plain_passes_left_ == 0) {
      return false;
    }
    --plain_passes_left_;
    return true;
  }

 private:
  // A key is a beginning of an FC: its length in the top byte, its bytes below it.
  static uint32_t Key(std::string_view text, size_t length);
  // The key of a beginning of `length` bytes, cut from the key of a whole FC.
  static uint32_t Beginning(uint32_t whole, uint32_t length) {
    static constexpr uint32_t kBytes[] = {0, 0xFF0000u, 0xFFFF00u, 0xFFFFFFu};
    return length << 24 | (whole & kBytes[length]);
  }
  static uint32_t KeyLength(uint32_t key) { return key >> 24; }
  static unsigned char FirstByte(uint32_t key) { return static_cast<unsigned char>(key >> 16); }
  // Bits in the table of beginnings seen: 4 KiB, one page, where the some 2,500 beginnings that a
  // game and the FCs drawn for it can have take about one bit in thirteen. A run zeroes and
  // touches the table of both files, so its size is paid by every run: at 16 KiB the typical
  // game cost some 6 us more of its millisecond (the median of 1,001 pairs of runs), and the
  // scans that shared bits cost a million codes no more than a few milliseconds at 4 KiB.
  static constexpr int kSeenBitsLog2 = 15;
  // The bit of `key` in seen_; keys may share one, which only costs a scan that finds nothing.
  static size_t SeenBit(uint32_t key) {
    // Fibonacci hashing spreads keys that differ only in their low bytes.
    return static_cast<size_t>((key * 2654435769u) >> (32 - kSeenBitsLog2));
  }

  int plain_passes_;
  int plain_passes_left_;
  int count_ = 0;
  std::vector<uint32_t> wholes_;       // per record, the key of its whole FC (up to 3 bytes), or 0
  std::vector<unsigned char> firsts_;  // per record, the first byte of its FC (0 for none)
  std::vector<uint64_t> seen_;         // the bits of every beginning an indexed FC has had
};

void FCIndex::Set(int number, std::string_view fc) {
  // An FC as read holds no NUL, so its key is its first three bytes, as many as it has: spelled
  // out, as Set runs for every record when the index is built and at every change after.
  const size_t length = fc.size() < 3 ? fc.size() : 3;
  uint32_t whole = 0;
  if (length > 0) {
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(fc.data());
    whole = static_cast<uint32_t>(length) << 24 | static_cast<uint32_t>(bytes[0]) << 16;
    if (length > 1) {
      whole |= static_cast<uint32_t>(bytes[1]) << 8;
    }
    if (length > 2) {
      whole |= bytes[2];
    }
  }
  wholes_[static_cast<size_t>(number)] = whole;
  firsts_[static_cast<size_t>(number)] = FirstByte(whole);
  uint64_t *seen = seen_.data();
  for (uint32_t beginning = 1; beginning <= length; ++beginning) {
    const size_t bit = SeenBit(Beginning(whole, beginning));
    seen[bit / 64] |= uint64_t{1} << (bit % 64);
  }
}

int FCIndex::Next(const Found &found, int after) const {
  if (found.key == 0 || after >= count_) {
    return 0;
  }
  const uint32_t length = KeyLength(found.key);
  const unsigned char first = FirstByte(found.key);  // never 0: a code holds no NUL
  const unsigned char *firsts = firsts_.data();
  const size_t end = static_cast<size_t>(count_) + 1;
  for (size_t from = static_cast<size_t>(after < 0 ? 0 : after) + 1; from < end;) {
    const void *hit = memchr(firsts + from, first, end - from);
    if (hit == nullptr) {
      return 0;
    }
    const size_t number = static_cast<size_t>(static_cast<const unsigned char *>(hit) - firsts);
    const uint32_t whole = wholes_[number];
    if (KeyLength(whole) >= length && Beginning(whole, length) == found.key) {
      return static_cast<int>(number);
    }
    from = number + 1;
  }
  return 0;
}

// One pass of a code over records 1..count of `source`, whose FC(n) gives record n's FC (a
// RecordTable, say), in record order: each record whose FC begins with the code when the pass
// comes to it. A caller that changes the FC of a record handed out says so (Changed) before it
// asks for the next one: later passes then find the record by its new FC, while this one does
// not bring it back. Builds the index once the plain passes are used up; Clear() it when the
// records go. Memory that runs out throws std::bad_alloc.
template <typename Source>
class FCScan {
 public:
  FCScan(FCIndex &index, const Source &source, int count, const char *code)
      : index_(index), source_(source), count_(count), code_(code), length_(strlen(code)) {
    if (index_.Built() && index_.Count() != count_) {
      index_.Clear();
    }
    if (!index_.Built() && !index_.TakePlainPass()) {
      index_.Reset(count_);
      for (int number = 1; number <= count_; ++number) {
        index_.Set(number, source_.FC(number));
      }
    }
    // The index knows beginnings of one to three bytes; any other code is compared the plain way.
    plain_ = !index_.Built() || length_ == 0 || length_ > 3;
    // The records that come to begin with the code during the pass are those handed out before,
    // which the pass does not bring back: what the index holds now is what the pass goes through.
    if (!plain_) {
      found_ = index_.Find(code_, length_);
    }
  }

  // The number of the next record that matches, or 0 at the end of the pass. Both this and
  // Changed lie on the path of every change, whose caller is too large for the inliner's budget.
  ZARN_ALWAYS_INLINE int Next() {
    if (plain_) {
      while (++at_ <= count_) {
        // As strncmp over the code's length: an FC shorter than the code never matches.
        const std::string_view fc = source_.FC(at_);
        if (fc.size() >= length_ && memcmp(fc.data(), code_, length_) == 0) {
          return at_;
        }
      }
      return End();
    }
    const int number = index_.Next(found_, at_);
    return number == 0 ? End() : (at_ = number);
  }

  // Record `number`, handed out by this pass, has a new FC in the source.
  ZARN_ALWAYS_INLINE void Changed(int number) {
    if (index_.Built()) {
      index_.Set(number, source_.FC(number));
    }
  }

 private:
  int End() {
    at_ = count_;  // and so it stays
    return 0;
  }

  FCIndex &index_;
  const Source &source_;
  int count_;
  const char *code_;
  size_t length_;
  bool plain_;
  FCIndex::Found found_;
  int at_ = 0;
};

#endif  // ZARN_APP_FC_INDEX_H_
