// Internal to the record library: planets and ships taken from and put into the bytes of one
// record in memory, field by field in file order through the field codec's buffer layer. The
// loaders and writers use them, and so may fuzz targets. Not installed.
#ifndef ZARN_RECORDS_INTERNAL_RECORD_CODEC_H_
#define ZARN_RECORDS_INTERNAL_RECORD_CODEC_H_

#include <cstddef>
#include <cstdint>
#include <new>

#include "zarn/gamefiles/field_codec.h"
#include "zarn/records/planet.h"
#include "zarn/records/ship.h"

namespace zarn {
namespace internal {

constexpr size_t kPlanetRecordSize = 85;
constexpr size_t kShipRecordSize = 107;

// Fields one after another from the bytes read for a record: `size` of them at `bytes`, fewer
// than the record when the file ended inside it, so that the fields beyond get the codec's
// end-of-file values.
class FieldReader {
 public:
  FieldReader(const char *bytes, size_t size) : bytes_(bytes), size_(size) {}

  uint32_t DWord() { return Take<4>(DecodeDWord); }
  int16_t Short() { return Take<2>(DecodeShort); }
  uint16_t Word() { return Take<2>(DecodeWord); }
  // The text field into `text`, which is made anew from the field rather than assigned a
  // decoded copy: a record's texts then cost one block each, not two and a release.
  void Text(int width, XString &text) {
    text.~XString();
    new (&text) XString(DecodeText(bytes_ + offset_, Available(), width));
    offset_ += static_cast<size_t>(width);
  }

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

// Fields one after another into the bytes of a record, which must have room for all of them.
class FieldWriter {
 public:
  explicit FieldWriter(char *bytes) : bytes_(bytes) {}

  void DWord(uint32_t value) { Put<4>(value); }
  void Short(int16_t value) { Put<2>(static_cast<uint16_t>(value)); }
  void Word(uint16_t value) { Put<2>(value); }
  void Text(int width, const char *text) {
    EncodeText(bytes_ + offset_, width, text);
    offset_ += static_cast<size_t>(width);
  }
  // How many bytes have been put, to check a layout against its record size.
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

// The record from `size` bytes at `bytes` (see FieldReader); every member the file carries is
// set, the others are left as they are.
void DecodePlanet(const char *bytes, size_t size, Planet *planet);
void DecodeShip(const char *bytes, size_t size, Ship *ship);

// The whole record into kPlanetRecordSize or kShipRecordSize bytes at `bytes`.
void EncodePlanet(const Planet &planet, char *bytes);
void EncodeShip(const Ship &ship, char *bytes);

}  // namespace internal
}  // namespace zarn

#endif  // ZARN_RECORDS_INTERNAL_RECORD_CODEC_H_
