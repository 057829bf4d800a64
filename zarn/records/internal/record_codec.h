// Internal to the record library: records taken from and put into the bytes of one record in
// memory, field by field in file order through the field codec's buffer layer. Each record's
// layout is one function template, Fields(Io &, Record &) (internal/record_fields.h), that
// decoding runs with a FieldReader and encoding with a FieldWriter: the two offer the same
// operations, one per conversion between a member and its field. The loaders and writers use
// them, and so may fuzz targets. Not installed.
#ifndef ZARN_RECORDS_INTERNAL_RECORD_CODEC_H_
#define ZARN_RECORDS_INTERNAL_RECORD_CODEC_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "zarn/gamefiles/field_codec.h"
#include "zarn/records/planet.h"
#include "zarn/records/ship.h"

namespace zarn {
namespace internal {

// Marks a record's layout (internal/record_fields.h), so that it is inlined into Decode and
// Encode: the reader's or writer's place then stays in a register and every field's offset is
// worked out at compile time. The planet and ship loads are on the hot path of every run.
#if defined(__GNUC__) || defined(__clang__)
#define ZARN_RECORD_LAYOUT inline __attribute__((always_inline))
#else
#define ZARN_RECORD_LAYOUT inline
#endif

constexpr size_t kPlanetRecordSize = 85;
constexpr size_t kShipRecordSize = 107;

// Fields one after another from the bytes read for a record into the members named: `size`
// bytes at `bytes`, fewer than the record when the file ended inside it, so that the fields
// beyond get the codec's end-of-file values.
class FieldReader {
 public:
  FieldReader(const char *bytes, size_t size) : bytes_(bytes), size_(size) {}

  void DWord(uint32_t &member) { member = Take<4>(DecodeDWord); }
  // A signed 32-bit field, as the 32-bit amounts are stored.
  void Long(int32_t &member) { member = static_cast<int32_t>(Take<4>(DecodeDWord)); }
  void Short(int16_t &member) { member = Take<2>(DecodeShort); }
  void Word(uint16_t &member) { member = Take<2>(DecodeWord); }
  // An amount stored in 16 bits, widened without sign.
  void Amount16(int32_t &member) { member = Take<2>(DecodeWord); }
  // A word that holds 100 minus the member; the same subtraction turns it back, modulo 65,536.
  void HundredLess(uint16_t &member) { member = static_cast<uint16_t>(100 - Take<2>(DecodeWord)); }
  // The text field into the member, which is made anew from the field rather than assigned a
  // decoded copy: a record's texts then cost one block each, not two and a release. Should the
  // text's block not be had and a no-memory handler throw (see xstring.h), the member is left
  // unset, a string like any other, before the exception goes on.
  void Text(int width, XString &member) {
    member.~XString();
    try {
      new (&member) XString(DecodeText(bytes_ + offset_, Available(), width));
    } catch (...) {
      new (&member) XString();
      throw;
    }
    offset_ += static_cast<size_t>(width);
  }

  // The text field as DecodeText gives it, in place: a view of the bytes read, good as long as
  // they are.
  std::string_view TextView(int width) {
    const char *field = bytes_ + offset_;
    const size_t length = DecodedTextLength(field, Available(), width);
    offset_ += static_cast<size_t>(width);
    return std::string_view(field, length);
  }

  // The bytes the fields taken so far cover (read or not).
  size_t size() const { return offset_; }

 private:
  size_t Available() const { return size_ > offset_ ? size_ - offset_ : 0; }
  // A field wholly read is put together here, inline, as the codec would; only one that the end
  // of the file cut short goes to the codec for its end-of-file value.
  template <size_t width, typename T>
  T Take(T (*decode)(const char *, size_t)) {
    T value;
    if (Available() >= width) {
      const unsigned char *at = reinterpret_cast<const unsigned char *>(bytes_ + offset_);
      uint32_t sum = 0;
      for (size_t i = 0; i < width; ++i) {
        sum |= static_cast<uint32_t>(at[i]) << (8 * i);
      }
      value = static_cast<T>(sum);
    } else {
      value = decode(bytes_ + offset_, Available());
    }
    offset_ += width;
    return value;
  }

  const char *bytes_;
  size_t size_;
  size_t offset_ = 0;
};

// The same operations the other way: the members named into the bytes of a record, which must
// have room for all of them. It only reads the members (see Encode).
class FieldWriter {
 public:
  explicit FieldWriter(char *bytes) : bytes_(bytes) {}

  void DWord(const uint32_t &member) { Put<4>(member); }
  void Long(const int32_t &member) { Put<4>(static_cast<uint32_t>(member)); }
  void Short(const int16_t &member) { Put<2>(static_cast<uint16_t>(member)); }
  void Word(const uint16_t &member) { Put<2>(member); }
  // The amount's low 16 bits.
  void Amount16(const int32_t &member) { Put<2>(static_cast<uint32_t>(member) & 0xFFFFu); }
  void HundredLess(const uint16_t &member) { Put<2>(static_cast<uint16_t>(100 - member)); }
  void Text(int width, const XString &member) {
    EncodeText(bytes_ + offset_, width, member);
    offset_ += static_cast<size_t>(width);
  }
  // A text that holds no NUL, as EncodeText puts it: cut to the width or padded with spaces.
  void Text(int width, std::string_view text) {
    const size_t size = width > 0 ? static_cast<size_t>(width) : 0;
    const size_t length = text.size() < size ? text.size() : size;
    std::copy(text.data(), text.data() + length, bytes_ + offset_);
    std::fill(bytes_ + offset_ + length, bytes_ + offset_ + size, ' ');
    offset_ += size;
  }

  // The bytes put so far.
  size_t size() const { return offset_; }

 private:
  // Little-endian, as the codec's EncodeWord and EncodeDWord put them, but inline.
  template <size_t width>
  void Put(uint32_t value) {
    for (size_t i = 0; i < width; ++i) {
      bytes_[offset_ + i] = static_cast<char>(static_cast<unsigned char>(value >> (8 * i)));
    }
    offset_ += width;
  }

  char *bytes_;
  size_t offset_ = 0;
};

// A record decoded and encoded again in one pass, with a new text for one text member: field by
// field the very reads and writes of Decode and Encode, with a local value between them in place
// of a member, so that it gives exactly what Decode, an assignment to that member and Encode give
// (a text field read as it decodes, cut and space-padded, every other field as it reads, the
// end-of-file values where the bytes end), but with no record between them and no text's block.
// A record's FC changes by it as often as the command finds one to change.
class FieldRewriter {
 public:
  // The `size` bytes at `bytes` (fewer than the record where the file ends) into the record's
  // bytes at `out`, the member at `member` getting `text` (which holds no NUL).
  FieldRewriter(const char *bytes, size_t size, char *out, const void *member,
                std::string_view text)
      : in_(bytes, size), out_(out), member_(member), text_(text) {}

  void DWord(const uint32_t &) { Pass<uint32_t>(&FieldReader::DWord, &FieldWriter::DWord); }
  void Long(const int32_t &) { Pass<int32_t>(&FieldReader::Long, &FieldWriter::Long); }
  void Short(const int16_t &) { Pass<int16_t>(&FieldReader::Short, &FieldWriter::Short); }
  void Word(const uint16_t &) { Pass<uint16_t>(&FieldReader::Word, &FieldWriter::Word); }
  void Amount16(const int32_t &) { Pass<int32_t>(&FieldReader::Amount16, &FieldWriter::Amount16); }
  void HundredLess(const uint16_t &) {
    Pass<uint16_t>(&FieldReader::HundredLess, &FieldWriter::HundredLess);
  }
  void Text(int width, const XString &member) {
    const std::string_view read = in_.TextView(width);
    out_.Text(width, &member == member_ ? text_ : read);
  }

  size_t size() const { return out_.size(); }

 private:
  template <typename T>
  void Pass(void (FieldReader::*read)(T &), void (FieldWriter::*write)(const T &)) {
    T value;
    (in_.*read)(value);
    (out_.*write)(value);
  }

  FieldReader in_;
  FieldWriter out_;
  const void *member_;
  std::string_view text_;
};

// The same rewrite for a record whose bytes were all read, done on a copy of them at `out`: there
// each integer field decodes to what encodes to its very bytes again, so only the text fields
// are put anew (each as it decodes, cut and space-padded; the member named with `text`).
class TextRewriter {
 public:
  TextRewriter(char *out, const void *member, std::string_view text)
      : out_(out), member_(member), text_(text) {}

  void DWord(const uint32_t &) { offset_ += 4; }
  void Long(const int32_t &) { offset_ += 4; }
  void Short(const int16_t &) { offset_ += 2; }
  void Word(const uint16_t &) { offset_ += 2; }
  void Amount16(const int32_t &) { offset_ += 2; }
  void HundredLess(const uint16_t &) { offset_ += 2; }
  void Text(int width, const XString &member) {
    const size_t size = width > 0 ? static_cast<size_t>(width) : 0;
    char *field = out_ + offset_;
    const std::string_view text =
        &member == member_ ? text_ : std::string_view(field, DecodedTextLength(field, size, width));
    // The text is a prefix of the field, or another text: moved, not copied over itself.
    const size_t length = text.size() < size ? text.size() : size;
    std::memmove(field, text.data(), length);
    std::fill(field + length, field + size, ' ');
    offset_ += size;
  }

  size_t size() const { return offset_; }

 private:
  char *out_;
  const void *member_;
  std::string_view text_;
  size_t offset_ = 0;
};

// Where one member's field lies in its record: the same operations once more, which only count
// the bytes of each field until they meet the member named. The one layout thus tells every
// field's place, and no offset is written down twice.
class FieldLocator {
 public:
  explicit FieldLocator(const void *member) : member_(member) {}

  void DWord(const uint32_t &member) { Pass(&member, 4); }
  void Long(const int32_t &member) { Pass(&member, 4); }
  void Short(const int16_t &member) { Pass(&member, 2); }
  void Word(const uint16_t &member) { Pass(&member, 2); }
  void Amount16(const int32_t &member) { Pass(&member, 2); }
  void HundredLess(const uint16_t &member) { Pass(&member, 2); }
  void Text(int width, const XString &member) { Pass(&member, static_cast<size_t>(width)); }

  // The offset and width of the member's field; a width of 0 when the layout names no such
  // member.
  size_t offset() const { return found_offset_; }
  size_t width() const { return found_width_; }

 private:
  void Pass(const void *member, size_t width) {
    if (member == member_) {
      found_offset_ = offset_;
      found_width_ = width;
    }
    offset_ += width;
  }

  const void *member_;
  size_t offset_ = 0;
  size_t found_offset_ = 0;
  size_t found_width_ = 0;
};

// The record from `size` bytes at `bytes` through its Fields (see FieldReader): every member the
// layout names is set, the others are left as they are. Returns the layout's size in bytes.
template <typename Record>
size_t Decode(const char *bytes, size_t size, Record &record) {
  FieldReader in(bytes, size);
  Fields(in, record);
  return in.size();
}

// The whole record through its Fields into the layout's size in bytes at `bytes`; returns that
// size. The writer only reads the members, so the one Fields template serves both directions
// and a record is never changed by its encoding.
template <typename Record>
size_t Encode(const Record &record, char *bytes) {
  FieldWriter out(bytes);
  Fields(out, const_cast<Record &>(record));
  return out.size();
}

// The place of the text member `member` of Record in the record's bytes, from its layout.
struct FieldPlace {
  size_t offset;
  int width;
};
template <typename Record>
FieldPlace PlaceOf(XString Record::*member) {
  Record record;
  FieldLocator locator(&(record.*member));
  Fields(locator, record);
  return {locator.offset(), static_cast<int>(locator.width())};
}

// The record's `size` bytes at `bytes` rewritten through its Fields into `out`, which has room for
// the whole record of `record_size` bytes, with `text` for the text member `member`. A record
// read whole takes the short way (TextRewriter), which make bench shows to matter: the worst game
// changes every record some twenty times, and the field-by-field rewrite made its changes cost a
// fifth more than the yardstick's. Returns the layout's size.
template <typename Record>
size_t Rewrite(const char *bytes, size_t size, size_t record_size, XString Record::*member,
               std::string_view text, char *out) {
  // Only named by the layout, none of its members read or written: one for all calls, rather
  // than a record built and destroyed at every change.
  static const Record named;
  Record &record = const_cast<Record &>(named);
  if (size >= record_size) {
    std::memcpy(out, bytes, record_size);
    TextRewriter io(out, &(record.*member), text);
    Fields(io, record);
    return io.size();
  }
  FieldRewriter io(bytes, size, out, &(record.*member), text);
  Fields(io, record);
  return io.size();
}

// Decode and Encode of the two game records, compiled with their loaders and writers.
void DecodePlanet(const char *bytes, size_t size, Planet *planet);
void DecodeShip(const char *bytes, size_t size, Ship *ship);
// The whole record into kPlanetRecordSize or kShipRecordSize bytes at `bytes`.
void EncodePlanet(const Planet &planet, char *bytes);
void EncodeShip(const Ship &ship, char *bytes);
// Rewrite of the record's `size` bytes at `bytes` into the whole record at `out`, with `fc` as
// its FC.
void RewritePlanetFC(const char *bytes, size_t size, std::string_view fc, char *out);
void RewriteShipFC(const char *bytes, size_t size, std::string_view fc, char *out);

}  // namespace internal
}  // namespace zarn

#endif  // ZARN_RECORDS_INTERNAL_RECORD_CODEC_H_
