// The records of one game file by the beginnings of their FCs, so that a code costs the records
// whose FC begins with it rather than every record of the file.
#ifndef ZARN_APP_FC_INDEX_H_
#define ZARN_APP_FC_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// For every one-, two- and three-byte beginning of an FC, the set of records 1..count whose FC
// begins with it. An FC is taken as the C string it is: up to its first NUL, of which only the
// first three bytes can ever be compared with a code. Memory that runs out throws std::bad_alloc.
class FCIndex {
 public:
  // Building the index costs some twenty plain passes; a short code list is done before that.
  static constexpr int kPlainPasses = 16;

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

  // Indexes record `number` (1..count) under `fc` (null reads as ""), in place of its former FC.
  void Set(int number, const char *fc);

  // Where the records whose indexed FC begins with the `length` (1 to 3) bytes of `code`, none of
  // them NUL, are kept: a handle for Next, kNoRecords when no record has begun with them yet.
  // The handle stays good until Reset or Clear; records indexed under the code later are found
  // through it too.
  static constexpr size_t kNoRecords = ~size_t{0};
  size_t Find(const char *code, size_t length) const;

  // The first record after `after` in the records that `found` (from Find) stands for; 0 when
  // there is none.
  int Next(size_t found, int after) const;

  // Whether the scan about to start should compare the plain way, the index being unbuilt; counts
  // the plain passes.
  bool TakePlainPass() {
    if (plain_passes_left_ == 0) {
      return false;
    }
    --plain_passes_left_;
    return true;
  }

  // The record a scan last handed out, whose FC may have changed since it was indexed (0: none).
  int unsettled = 0;

 private:
  // A key is a beginning of an FC: its length in the top byte, its bytes below it.
  static uint32_t Key(const char *text, size_t length);
  // The slot of `key` in the table, or of the empty slot where it would go.
  size_t Slot(uint32_t key) const;
  // Where the bit set of `key`'s records starts in bits_; made empty when the key is new.
  size_t SetOf(uint32_t key);
  void Grow();

  int plain_passes_;
  int plain_passes_left_;
  int count_ = 0;
  size_t words_ = 0;  // 64-bit words of one bit set: bit n stands for record n
  // Per record, the key of its whole FC (up to 3 bytes, 0 for none) and where the bit set of
  // each of its beginnings starts, so that taking the record out of them looks nothing up.
  struct Indexed {
    uint32_t whole;
    uint32_t sets[3];
  };
  std::vector<Indexed> records_;
  std::vector<uint32_t> keys_;  // open addressing; 0 marks an empty slot
  std::vector<uint32_t> sets_;  // per slot, the first word of its bit set in bits_
  std::vector<uint64_t> bits_;
  size_t used_ = 0;
};

// One pass of a code over records 1..count of `records`, in record order: each record whose FC
// begins with the code when the pass comes to it. What the caller does with a record before it
// asks for the next one (give it a new FC, say) is seen by later passes but does not bring that
// record back into this one. Builds the index once the plain passes are used up; Clear() it when
// the records go. Memory that runs out throws std::bad_alloc.
template <typename Record>
class FCScan {
 public:
  FCScan(FCIndex &index, Record *records, int count, const char *code)
      : index_(index), records_(records), count_(count), code_(code), length_(strlen(code)) {
    if (index_.Built() && index_.Count() != count_) {
      index_.Clear();
    }
    if (!index_.Built() && !index_.TakePlainPass()) {
      index_.Reset(count_);
      for (int number = 1; number <= count_; ++number) {
        index_.Set(number, records_[number].fc);
      }
    }
    // The index knows beginnings of one to three bytes; any other code is compared the plain way.
    plain_ = !index_.Built() || length_ == 0 || length_ > 3;
    Settle();
    // The records that come to begin with the code during the pass are those handed out before,
    // which the pass does not bring back: what the index holds now is what the pass goes through.
    found_ = plain_ ? FCIndex::kNoRecords : index_.Find(code_, length_);
  }

  // The number of the next record that matches, or 0 at the end of the pass.
  int Next() {
    Settle();
    if (plain_) {
      while (++at_ <= count_) {
        if (strncmp(records_[at_].fc, code_, length_) == 0) {
          return Handed(at_);
        }
      }
      return End();
    }
    const int number = found_ == FCIndex::kNoRecords ? 0 : index_.Next(found_, at_);
    return number == 0 ? End() : Handed(at_ = number);
  }

 private:
  int End() {
    at_ = count_;  // and so it stays
    return 0;
  }
  int Handed(int number) {
    if (index_.Built()) {
      index_.unsettled = number;
    }
    return number;
  }
  void Settle() {
    if (index_.unsettled != 0 && index_.Built()) {
      index_.Set(index_.unsettled, records_[index_.unsettled].fc);
      index_.unsettled = 0;
    }
  }

  FCIndex &index_;
  Record *records_;
  int count_;
  const char *code_;
  size_t length_;
  bool plain_;
  size_t found_;
  int at_ = 0;
};

#endif  // ZARN_APP_FC_INDEX_H_
