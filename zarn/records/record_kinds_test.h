// The tests that pdata.hst and ship.hst share, said once for both kinds of record: where every
// field lies and how it is encoded, loading and reading, writing one record or a whole file back,
// short files, invalid numbers, writes through an update, a file that is not in the game
// directory and a write the disk refuses.
//
// A kind of record is its file and the library's functions for it (RecordFile, here for both)
// and what sets it apart: its fields, the members no field holds and the encodings only it has.
// planet_test.cpp and ship_test.cpp each say those of their kind and instantiate the tests for
// it, beside the tests of what only that kind does.
#ifndef ZARN_RECORDS_RECORD_KINDS_TEST_H_
#define ZARN_RECORDS_RECORD_KINDS_TEST_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "testing/game_layout.h"
#include "testing/record_values.h"
#include "testing/test_support.h"
#include "zarn/gamefiles/game_directory.h"
#include "zarn/gamefiles/game_file_update.h"
#include "zarn/records/planet.h"
#include "zarn/records/ship.h"
#include "zarn/strings/xstring.h"

namespace record_kinds {

// The helpers that the shared tests and the kinds' own test files use.
using testing_support::FieldText;
using testing_support::FileExists;
using testing_support::FirstDifference;
using testing_support::GetU16;
using testing_support::kEndOfFileWord;
using testing_support::kFCOffset;
using testing_support::kFCWidth;
using testing_support::kRecords;
using testing_support::PutU16;
using testing_support::PutU32;
using testing_support::RandomBytes;
using testing_support::ReadFileBytes;
using testing_support::RecordOffset;
using testing_support::ReencodedTextField;
using testing_support::ScopedCurrentDir;
using testing_support::TempDir;
using testing_support::Text;
using testing_support::V16;
using testing_support::V32;
using testing_support::WriteFileBytes;
using zarn::Planet;
using zarn::Ship;

// How a number field is stored.
enum Encoding {
  kWord,         // unsigned 16 bits; a 16-bit amount is widened without sign
  kShort,        // signed 16 bits
  kDWord,        // 32 bits, into a signed 32-bit member
  kUDWord,       // 32 bits, into an unsigned 32-bit member
  kHundredLess,  // unsigned 16 bits that hold 100 minus the member, modulo 65,536
};

struct NumberField {
  size_t offset;
  Encoding encoding;
  int64_t value;        // of the member, in the record listed
  int64_t stored = -1;  // a word the hand-built record stores in place of its own (see ValuesOf)
};

struct TextField {
  size_t offset;
  std::string hand_built;  // what the hand-built record stores, as wide as the field
  std::string value;       // of the member, in the record listed

  size_t width() const { return hand_built.size(); }
};

// The fields of one record in file order, as a kind lists them: each call adds consecutive fields
// of one encoding, so that every offset follows from the fields before it. The members' types
// are checked against the encoding, so that a field listed with the wrong one does not compile.
class FieldList {
 public:
  // Unsigned 16-bit words, and amounts stored in 16 bits.
  template <typename... Members>
  void Words(Members... members) {
    static_assert(
        ((std::is_same<Members, uint16_t>::value || std::is_same<Members, int32_t>::value) && ...),
        "a word is an unsigned 16-bit member or an amount");
    (Add(kWord, 2, members), ...);
  }
  template <typename... Members>
  void Shorts(Members... members) {
    static_assert((std::is_same<Members, int16_t>::value && ...), "a short is a signed member");
    (Add(kShort, 2, members), ...);
  }
  template <typename... Members>
  void DWords(Members... members) {
    static_assert((std::is_same<Members, int32_t>::value && ...), "a dword is a 32-bit member");
    (Add(kDWord, 4, members), ...);
  }
  template <typename... Members>
  void UDWords(Members... members) {
    static_assert((std::is_same<Members, uint32_t>::value && ...), "an unsigned 32-bit member");
    (Add(kUDWord, 4, members), ...);
  }
  // A word or 16-bit amount for which the hand-built record stores `stored`.
  template <typename Member>
  void WordStoring(uint16_t stored, Member member) {
    Words(member);
    numbers_.back().stored = stored;
  }
  void HundredLess(uint16_t member) { Add(kHundredLess, 2, member); }
  void Text(const zarn::XString &member, const std::string &hand_built) {
    texts_.push_back({size_, hand_built, testing_support::Text(member)});
    size_ += hand_built.size();
  }

  const std::vector<NumberField> &numbers() const { return numbers_; }
  const std::vector<TextField> &texts() const { return texts_; }
  size_t size() const { return size_; }  // of all the fields listed

 private:
  void Add(Encoding encoding, size_t width, int64_t value) {
    numbers_.push_back({size_, encoding, value});
    size_ += width;
  }

  std::vector<NumberField> numbers_;
  std::vector<TextField> texts_;
  size_t size_ = 0;
};

// What the hand-built record stores in a number field, what its member then holds, and what the
// member holds when the field lies wholly past the end of the file. The stored values name their
// own offset, with the high bits set, so that a field read at the wrong offset or width, a lost
// sign or a swapped byte shows.
struct FieldValues {
  uint32_t stored;
  int64_t read;
  int64_t end_of_file;
};

inline FieldValues ValuesOf(const NumberField &field) {
  const int64_t offset = static_cast<int64_t>(field.offset);
  switch (field.encoding) {
    case kWord:
      if (field.stored >= 0) {
        return {static_cast<uint32_t>(field.stored), field.stored, kEndOfFileWord};
      }
      return {V16(field.offset), V16(field.offset), kEndOfFileWord};
    case kShort:
      return {static_cast<uint16_t>(-offset), -offset, -257};
    case kDWord:
      return {V32(field.offset), static_cast<int32_t>(V32(field.offset)),
              static_cast<int32_t>(0xFEFEFEFFu)};
    case kUDWord:
      return {V32(field.offset), V32(field.offset), 0xFEFEFEFFu};
    case kHundredLess:
      return {30, 70, 357};  // 100 - 0xFEFF, modulo 65,536, past the end
  }
  ADD_FAILURE() << "no values for encoding " << field.encoding;
  return {};
}

// A member set in memory and the bytes it is written as, at `offset` in the record.
template <typename Record>
struct EncodingCase {
  const char *what;
  void (*set)(Record &);
  size_t offset;
  std::string bytes;
};

// The file of a kind of record and the library's functions for it.
template <typename Record>
struct RecordFile {
  const char *name;
  size_t size;  // of one record
  Record *(*load)();
  Record *(*load_for)(zarn::GameFileUpdate *);  // binds the update to the file read
  Record *(*read)(int);
  bool (*write)(int, const Record &);
  bool (*write_through)(zarn::GameFileUpdate &, int, const Record &);
};

inline const RecordFile<Planet> kPlanetFile = {"pdata.hst",       testing_support::kPlanetSize,
                                               zarn::LoadPlanets, zarn::LoadPlanets,
                                               zarn::ReadPlanet,  zarn::WritePlanet,
                                               zarn::WritePlanet};
inline const RecordFile<Ship> kShipFile = {"ship.hst",      testing_support::kShipSize,
                                           zarn::LoadShips, zarn::LoadShips,
                                           zarn::ReadShip,  zarn::WriteShip,
                                           zarn::WriteShip};

inline const RecordFile<Planet> &FileOf(const Planet *) {
  return kPlanetFile;
}
inline const RecordFile<Ship> &FileOf(const Ship *) {
  return kShipFile;
}

// What sets a kind of record apart, defined by the kind's own test file. The fields are written
// down there from the file format, apart from the library's own layout, so that a wrong offset in
// the library shows.
//
// Every field of the record, in file order.
template <typename Record>
void ListFields(const Record &record, FieldList &fields);
// The members that no field holds: given values that a constructed record does not have, and
// shown as text, so that a read that fills them or a write that stores them shows.
template <typename Record>
void SetUnstored(Record &record);
template <typename Record>
std::vector<std::string> Unstored(const Record &record);
// Encodings that only this kind has.
template <typename Record>
std::vector<EncodingCase<Record>> Encodings();

template <typename Record>
FieldList FieldsOf(const Record &record) {
  FieldList list;
  ListFields(record, list);
  return list;
}

// A record whose number fields hold the values of ValuesOf and whose text fields hold the
// hand-built texts. Fails the test unless the fields fill the record's `size` bytes.
template <typename Record>
std::string HandBuiltRecord(size_t size) {
  const FieldList fields = FieldsOf(Record());
  EXPECT_EQ(fields.size(), size) << "the fields listed do not fill the record";
  std::string record(size, '\0');
  for (const NumberField &field : fields.numbers()) {
    const uint32_t stored = ValuesOf(field).stored;
    if (field.encoding == kDWord || field.encoding == kUDWord) {
      PutU32(record, field.offset, stored);
    } else {
      PutU16(record, field.offset, static_cast<uint16_t>(stored));
    }
  }
  for (const TextField &text : fields.texts()) {
    record.replace(text.offset, text.width(), text.hand_built);
  }
  return record;
}

// That a record read from the hand-built one holds its values, and nothing in the members that no
// field holds.
template <typename Record>
void ExpectHandBuilt(const Record &record) {
  const FieldList fields = FieldsOf(record);
  for (const NumberField &field : fields.numbers()) {
    EXPECT_EQ(field.value, ValuesOf(field).read) << "the field at offset " << field.offset;
  }
  for (const TextField &text : fields.texts()) {
    EXPECT_EQ(text.value, FieldText(text.hand_built)) << "the text field at offset " << text.offset;
  }
  EXPECT_EQ(Unstored(record), Unstored(Record()));
}

// Every member, shown as text.
template <typename Record>
std::vector<std::string> Members(const Record &record) {
  std::vector<std::string> members = Unstored(record);
  const FieldList fields = FieldsOf(record);
  for (const NumberField &field : fields.numbers()) {
    members.push_back(std::to_string(field.value));
  }
  for (const TextField &text : fields.texts()) {
    members.push_back(text.value);
  }
  return members;
}

template <typename Record>
class RecordFileTest : public ::testing::Test {
 protected:
  void SetUp() override { zarn::SetGameDirectory(game_.path().c_str()); }

  std::string Path() const { return game_.File(file_.name); }
  size_t Offset(int n) const { return RecordOffset(file_.size, n); }
  size_t FileSize() const { return Offset(kRecords + 1); }
  std::string RecordBytes(const std::string &file, int n) const {
    return file.substr(Offset(n), file_.size);
  }
  // Element 0 of the array is never loaded.
  std::unique_ptr<Record[]> Load() const { return std::unique_ptr<Record[]>(file_.load()); }
  std::unique_ptr<Record> Read(int n) const { return std::unique_ptr<Record>(file_.read(n)); }

  FieldList Fields(const Record &record) const { return FieldsOf(record); }
  std::string HandBuiltRecord() const { return record_kinds::HandBuiltRecord<Record>(file_.size); }

  // A file of pseudo-random bytes whose record 1 is the hand-built record.
  std::string FileWithHandBuiltRecord1(uint32_t seed) const {
    std::string bytes = RandomBytes(FileSize(), seed);
    bytes.replace(Offset(1), file_.size, HandBuiltRecord());
    return bytes;
  }

  void ExpectHandBuilt(const Record &record) const { record_kinds::ExpectHandBuilt(record); }

  void ExpectEndOfFileValues(const Record &record) const {
    const FieldList fields = Fields(record);
    for (const NumberField &field : fields.numbers()) {
      EXPECT_EQ(field.value, ValuesOf(field).end_of_file) << "the field at offset " << field.offset;
    }
    for (const TextField &text : fields.texts()) {
      EXPECT_EQ(text.value, "") << "the text field at offset " << text.offset;
    }
  }

  std::vector<std::string> Members(const Record &record) const {
    return record_kinds::Members(record);
  }

  // What the bytes of a record become once read and written back: every text field holds its
  // text padded with spaces, every other byte stays.
  std::string Reencoded(std::string record) const {
    const FieldList fields = Fields(Record());
    for (const TextField &text : fields.texts()) {
      record.replace(text.offset, text.width(),
                     ReencodedTextField(record.substr(text.offset, text.width())));
    }
    return record;
  }

  const RecordFile<Record> &file_ = FileOf(static_cast<Record *>(nullptr));
  TempDir game_;
};

TYPED_TEST_SUITE_P(RecordFileTest);

TYPED_TEST_P(RecordFileTest, LoadAndReadFindEveryFieldAtItsOffset) {
  const size_t size = this->file_.size;
  std::string bytes = RandomBytes(this->FileSize(), 11);
  bytes.replace(this->Offset(2), size, this->HandBuiltRecord());
  bytes.replace(this->Offset(500), size, this->HandBuiltRecord());
  WriteFileBytes(this->Path(), bytes);

  std::unique_ptr<TypeParam[]> records = this->Load();
  ASSERT_NE(records, nullptr);
  const FieldList first = this->Fields(records[1]);
  for (const NumberField &field : first.numbers()) {
    if (field.encoding == kWord) {
      EXPECT_EQ(field.value, GetU16(bytes, this->Offset(1) + field.offset))
          << "record 1, the field at offset " << field.offset;
    }
  }
  {
    SCOPED_TRACE("record 2");
    this->ExpectHandBuilt(records[2]);
  }
  {
    SCOPED_TRACE("record 500");
    this->ExpectHandBuilt(records[500]);
  }
  EXPECT_EQ(this->Members(records[0]), this->Members(TypeParam())) << "element 0 is never loaded";

  std::unique_ptr<TypeParam> single = this->Read(500);
  ASSERT_NE(single, nullptr);
  SCOPED_TRACE("record 500 read singly");
  this->ExpectHandBuilt(*single);
}

TYPED_TEST_P(RecordFileTest, WriteStoresEveryFieldAtItsOffsetAndNothingElse) {
  WriteFileBytes(this->Path(), this->FileWithHandBuiltRecord1(12));
  std::unique_ptr<TypeParam> record = this->Read(1);
  ASSERT_NE(record, nullptr);
  SetUnstored(*record);

  const std::string before = RandomBytes(this->FileSize(), 13);
  WriteFileBytes(this->Path(), before);
  EXPECT_TRUE(this->file_.write(3, *record));
  std::string expected = before;
  expected.replace(this->Offset(3), this->file_.size, this->Reencoded(this->HandBuiltRecord()));
  EXPECT_EQ(FirstDifference(ReadFileBytes(this->Path()), expected), std::string::npos);
}

TYPED_TEST_P(RecordFileTest, WriteEncodesMemberValuesAsTheFileStoresThem) {
  WriteFileBytes(this->Path(), std::string(this->FileSize(), '\0'));
  std::vector<EncodingCase<TypeParam>> cases = {
      {"short fc is padded", [](TypeParam &r) { r.fc = "A"; }, kFCOffset, "A  "},
      {"long fc is cut", [](TypeParam &r) { r.fc = "WXYZ"; }, kFCOffset, "WXY"}};
  const std::vector<EncodingCase<TypeParam>> own = Encodings<TypeParam>();
  cases.insert(cases.end(), own.begin(), own.end());
  for (const EncodingCase<TypeParam> &c : cases) {
    SCOPED_TRACE(c.what);
    TypeParam record;
    c.set(record);
    ASSERT_TRUE(this->file_.write(7, record));
    const std::string written = this->RecordBytes(ReadFileBytes(this->Path()), 7);
    EXPECT_EQ(written.substr(c.offset, c.bytes.size()), c.bytes);
  }
}

TYPED_TEST_P(RecordFileTest, RoundTripKeepsEveryByteButReencodedTextFields) {
  const std::string input = RandomBytes(this->FileSize(), 14);
  WriteFileBytes(this->Path(), input);
  std::unique_ptr<TypeParam[]> records = this->Load();
  ASSERT_NE(records, nullptr);
  for (int n = 1; n <= kRecords; ++n) {
    ASSERT_TRUE(this->file_.write(n, records[n])) << n;
  }

  std::string expected = input;
  for (int n = 1; n <= kRecords; ++n) {
    expected.replace(this->Offset(n), this->file_.size,
                     this->Reencoded(this->RecordBytes(input, n)));
  }
  ASSERT_NE(expected, input) << "the random file should hold text fields that re-encode";
  EXPECT_EQ(FirstDifference(ReadFileBytes(this->Path()), expected), std::string::npos);

  records[137].fc = "Q7!";
  ASSERT_TRUE(this->file_.write(137, records[137]));
  expected.replace(this->Offset(137) + kFCOffset, kFCWidth, "Q7!");
  EXPECT_EQ(FirstDifference(ReadFileBytes(this->Path()), expected), std::string::npos);
}

TYPED_TEST_P(RecordFileTest, ShortFileYieldsEndOfFileValues) {
  WriteFileBytes(this->Path(), "\x01\x02");
  std::unique_ptr<TypeParam[]> records = this->Load();
  ASSERT_NE(records, nullptr);
  std::unique_ptr<TypeParam> single = this->Read(500);  // a ship's owner of 0xFEFF is an owner
  ASSERT_NE(single, nullptr);
  for (const TypeParam *record : {&records[1], &records[500], single.get()}) {
    SCOPED_TRACE(record == single.get() ? "read singly" : "loaded");
    this->ExpectEndOfFileValues(*record);
  }
}

TYPED_TEST_P(RecordFileTest, InvalidNumbersAreRejectedAndLeaveTheFileUnchanged) {
  // A record that is refused for its number alone: one read from the file (a ship with an owner),
  // which is written at a valid number.
  const std::string bytes = this->FileWithHandBuiltRecord1(15);
  WriteFileBytes(this->Path(), bytes);
  std::unique_ptr<TypeParam> record = this->Read(1);
  ASSERT_NE(record, nullptr);
  record->fc = "ZZZ";
  for (int number : {0, 501, -1, -84, -106, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(this->Read(number), nullptr);
    EXPECT_FALSE(this->file_.write(number, *record));
    zarn::GameFileUpdate update(this->file_.name, false);
    EXPECT_FALSE(this->file_.write_through(update, number, *record));
    EXPECT_EQ(FirstDifference(ReadFileBytes(this->Path()), bytes), std::string::npos);
  }
  zarn::GameFileUpdate update(this->file_.name, false);
  EXPECT_TRUE(this->file_.write_through(update, 2, *record));
  EXPECT_TRUE(update.Close());
  EXPECT_TRUE(this->file_.write(3, *record));
  for (int n : {2, 3}) {
    EXPECT_EQ(this->RecordBytes(ReadFileBytes(this->Path()), n).substr(kFCOffset, kFCWidth), "ZZZ");
  }
}

// The loader tells which file it read; writes through an update of that file change their
// records only, and a file put in its place is never written.
TYPED_TEST_P(RecordFileTest, WritesThroughAnUpdateReachOnlyTheFileLoaded) {
  const RecordFile<TypeParam> &file = this->file_;
  const std::string bytes = RandomBytes(this->FileSize(), 20);
  WriteFileBytes(this->Path(), bytes);
  zarn::GameFileUpdate update(file.name, false);
  std::unique_ptr<TypeParam[]> records(file.load_for(&update));
  ASSERT_NE(records, nullptr);
  std::string expected = bytes;
  for (int n : {3, 7}) {
    const std::string fc = std::to_string(100 + n);
    records[n].fc = fc.c_str();
    EXPECT_TRUE(file.write_through(update, n, records[n]));
    expected.replace(this->Offset(n), file.size, this->Reencoded(this->RecordBytes(bytes, n)));
    expected.replace(this->Offset(n) + kFCOffset, kFCWidth, fc);
  }
  EXPECT_TRUE(update.Close());
  EXPECT_EQ(FirstDifference(ReadFileBytes(this->Path()), expected), std::string::npos);

  // Deleted and made anew: the new file would get the old one's inode number if the update did
  // not hold the old file until its first write. Windows does not let a file held open be
  // deleted at all, so the writes reach the file loaded there.
  zarn::GameFileUpdate stale(file.name, false);
  records.reset(file.load_for(&stale));
  ASSERT_NE(records, nullptr);
#ifdef _WIN32
  EXPECT_NE(unlink(this->Path().c_str()), 0);
  EXPECT_TRUE(file.write_through(stale, 3, records[3]));
#else
  ASSERT_EQ(unlink(this->Path().c_str()), 0);
  WriteFileBytes(this->Path(), bytes);
  EXPECT_FALSE(file.write_through(stale, 3, records[3]));
  EXPECT_EQ(FirstDifference(ReadFileBytes(this->Path()), bytes), std::string::npos);
#endif
}

TYPED_TEST_P(RecordFileTest, OnlyTheGameDirectorysFileIsUsed) {
  TempDir current;
  const std::string bytes = RandomBytes(this->FileSize(), 16);
  WriteFileBytes(current.File(this->file_.name), bytes);
  ScopedCurrentDir in(current.path());

  EXPECT_EQ(this->Load(), nullptr);
  EXPECT_EQ(this->Read(1), nullptr);
  EXPECT_FALSE(this->file_.write(1, TypeParam()));
  EXPECT_FALSE(FileExists(this->Path()));
  EXPECT_EQ(ReadFileBytes(current.File(this->file_.name)), bytes);
}

// A file size limit in record 400 makes the kernel refuse its write, as a full disk would: at the
// record's start none of it lands, 10 bytes into it the kernel takes the bytes below the limit.
TYPED_TEST_P(RecordFileTest, WriteFailsWhenTheRecordCannotReachTheDisk) {
#ifdef _WIN32
  GTEST_SKIP() << "no file size limit on Windows";
#else
  for (size_t landed : {0, 10}) {
    SCOPED_TRACE(landed);
    const std::string bytes = RandomBytes(this->Offset(400) + landed, 18);
    WriteFileBytes(this->Path(), bytes);
    TypeParam record;
    record.fc = "ZZZ";
    testing_support::ScopedFileSizeLimit limit(bytes.size());
    EXPECT_TRUE(this->file_.write(399, record));
    EXPECT_FALSE(this->file_.write(400, record));
    const std::string after = ReadFileBytes(this->Path());
    EXPECT_EQ(after.substr(this->Offset(399) + kFCOffset, kFCWidth), "ZZZ");
    EXPECT_EQ(after.size(), bytes.size());
    // Both kinds of record begin with two 16-bit fields, the FC and another 16-bit field.
    EXPECT_EQ(after.substr(this->Offset(400)), std::string("\0\0\0\0ZZZ\0\0\0", landed));
  }
#endif
}

#ifndef _WIN32
// The descriptors this process has open.
inline size_t OpenDescriptors() {
  return testing_support::ListDirectory("/proc/self/fd").size();
}
#endif

// A file whose reads fail is not a short file: the loaders and the reader give null (errno EIO),
// as for a file that cannot be opened, keep no descriptor of it, and leave an update they were
// given bound to no file. /proc/self/mem passes for a regular file, and every read of it below
// 64 KiB fails, no process having anything mapped there.
TYPED_TEST_P(RecordFileTest, ReadErrorGivesNullAsAnUnopenableFileDoes) {
#ifdef _WIN32
  GTEST_SKIP() << "no /proc/self/mem on Windows";
#else
  const RecordFile<TypeParam> &file = this->file_;
  ASSERT_EQ(symlink("/proc/self/mem", this->Path().c_str()), 0);
  const size_t descriptors = OpenDescriptors();
  errno = 0;
  EXPECT_EQ(this->Load(), nullptr);
  EXPECT_EQ(errno, EIO);
  for (int n : {1, 250, 500}) {
    SCOPED_TRACE(n);
    errno = 0;
    EXPECT_EQ(this->Read(n), nullptr);
    EXPECT_EQ(errno, EIO);
  }
  zarn::GameFileUpdate update(file.name, false);
  errno = 0;
  EXPECT_EQ(std::unique_ptr<TypeParam[]>(file.load_for(&update)), nullptr);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(OpenDescriptors(), descriptors);

  // The same name as a file that can be read: the update writes nothing into it.
  ASSERT_EQ(unlink(this->Path().c_str()), 0);
  const std::string bytes = RandomBytes(this->FileSize(), 21);
  WriteFileBytes(this->Path(), bytes);
  EXPECT_FALSE(file.write_through(update, 1, TypeParam()));
  EXPECT_EQ(FirstDifference(ReadFileBytes(this->Path()), bytes), std::string::npos);
  EXPECT_NE(this->Load(), nullptr);
#endif
}

REGISTER_TYPED_TEST_SUITE_P(
    RecordFileTest, LoadAndReadFindEveryFieldAtItsOffset,
    WriteStoresEveryFieldAtItsOffsetAndNothingElse, WriteEncodesMemberValuesAsTheFileStoresThem,
    RoundTripKeepsEveryByteButReencodedTextFields, ShortFileYieldsEndOfFileValues,
    InvalidNumbersAreRejectedAndLeaveTheFileUnchanged, WritesThroughAnUpdateReachOnlyTheFileLoaded,
    OnlyTheGameDirectorysFileIsUsed, WriteFailsWhenTheRecordCannotReachTheDisk,
    ReadErrorGivesNullAsAnUnopenableFileDoes);

}  // namespace record_kinds

#endif  // ZARN_RECORDS_RECORD_KINDS_TEST_H_
