// Internal to the record library: planets and ships taken from and put into the bytes of one
// record in memory, field by field in file order through the field codec's buffer layer. The
// loaders and writers use them, and so may fuzz targets. Not installed.
#ifndef ZARN_RECORDS_INTERNAL_RECORD_CODEC_H_
#define ZARN_RECORDS_INTERNAL_RECORD_CODEC_H_

#include <cstddef>
#include <cstdint>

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

  uint32_t DWord() { return Take(DecodeDWord, 4); }
  int16_t Short() { return Take(DecodeShort, 2); }
  uint16_t Word() { return Take(DecodeWord, 2); }
  XString Text(int width) {
    XString text = DecodeText(bytes_ + offset_, Available(), width);
    offset_ += static_cast<size_t>(width);
    return text;
  }

 private:
  size_t Available() const { return size_ > offset_ ? size_ - offset_ : 0; }
  template <typename T>
  T Take(T (*decode)(const char *, size_t), size_t width) {
    const T value = decode(bytes_ + offset_, Available());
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

  void DWord(uint32_t value) { Put(EncodeDWord, value, 4); }
  void Short(int16_t value) { Put(EncodeShort, value, 2); }
  void Word(uint16_t value) { Put(EncodeWord, value, 2); }
  void Text(int width, const char *text) {
    EncodeText(bytes_ + offset_, width, text);
    offset_ += static_cast<size_t>(width);
  }
  // How many bytes have been put, to check a layout against its record size.
  size_t size() const { return offset_; }

 private:
  template <typename T>
  void Put(void (*encode)(char *, T), T value, size_t width) {
    encode(bytes_ + offset_, value);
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
