#include "payload/format.h"

#include <cstring>

#include "platform/random.h"

namespace {

// Where the fields of a record header lie.
constexpr int SignatureAt = 0;
constexpr int NameAt = SignatureAt + int(sizeof RecordSignature);
constexpr int CrcAt = NameAt + RecordNameField;
constexpr int SizeAt = CrcAt + 4;
constexpr int ReservedAt = SizeAt + 4;
static_assert(ReservedAt + 4 == RecordHeaderSize);

// A text field: length byte, then up to `maxLength` bytes. A length byte
// beyond the field is cut to it, so nothing outside the field is taken.
ShortText ParseTextField(const uint8_t* field, int maxLength) {
  const int length = field[0] > maxLength ? maxLength : field[0];
  ShortText text = TextOfBytes(field + 1, length);
  text.capacity = static_cast<uint8_t>(maxLength);
  return text;
}

// The rest of the field is zero, as every payload writer must leave it.
void FormatTextField(const ShortText& text, int maxLength, uint8_t* field) {
  const int length = text.length > maxLength ? maxLength : text.length;
  std::memset(field, 0, static_cast<size_t>(maxLength) + 1);
  field[0] = static_cast<uint8_t>(length);
  std::memcpy(field + 1, text.chars, static_cast<size_t>(length));
}

}  // namespace

ShortText ParseTitleBlock(const uint8_t (&block)[TitleBlockSize]) {
  return ParseTextField(block, TitleMaxLength);
}

void FormatTitleBlock(const ShortText& scrambledTitle, uint8_t (&block)[TitleBlockSize]) {
  FormatTextField(scrambledTitle, TitleMaxLength, block);
}

RecordHeader ParseRecordHeader(const uint8_t (&bytes)[RecordHeaderSize]) {
  RecordHeader header;
  std::memcpy(header.signature, bytes + SignatureAt, sizeof header.signature);
  header.name = ParseTextField(bytes + NameAt, RecordNameMaxLength);
  header.crc = ReadLe32(bytes + CrcAt);
  header.size = static_cast<int32_t>(ReadLe32(bytes + SizeAt));
  header.reserved = ReadLe32(bytes + ReservedAt);
  return header;
}

void FormatRecordHeader(const RecordHeader& header, uint8_t (&bytes)[RecordHeaderSize]) {
  std::memcpy(bytes + SignatureAt, header.signature, sizeof header.signature);
  FormatTextField(header.name, RecordNameMaxLength, bytes + NameAt);
  WriteLe32(bytes + CrcAt, header.crc);
  WriteLe32(bytes + SizeAt, static_cast<uint32_t>(header.size));
  WriteLe32(bytes + ReservedAt, header.reserved);
}

ShortText DescrambleText(const ShortText& text) {
  ShortText result = text;
  const uint32_t saved = RandomSeed;
  RandomSeed = TextScrambleSeed;
  for (int i = 0; i < result.length; ++i) {
    result.chars[i] ^= static_cast<uint8_t>(RandomBelow(128) | 128);
  }
  RandomSeed = saved;
  return result;
}

namespace {

// Adds `addend` to every byte of bytes[1..length), eight bytes at a time: the
// low seven bits of each byte are added apart, so no carry crosses into the
// next byte, and the top bit is fixed up by exclusive or. This keeps the bias
// removal off the per-chunk path's profile.
void AddToChunkBytes(uint8_t* chunk, uint16_t length, uint8_t addend) {
  constexpr uint64_t Low7 = 0x7F7F7F7F7F7F7F7F;
  constexpr uint64_t High = 0x8080808080808080;
  const uint64_t spread = uint64_t{addend} * 0x0101010101010101u;
  uint16_t i = 1;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, chunk + i, 8);
    word = ((word & Low7) + (spread & Low7)) ^ ((word ^ spread) & High);
    std::memcpy(chunk + i, &word, 8);
  }
  for (; i < length; ++i) chunk[i] = static_cast<uint8_t>(chunk[i] + addend);
}

}  // namespace

void RemoveChunkBias(uint8_t* chunk, uint16_t length) {
  AddToChunkBytes(chunk, length, static_cast<uint8_t>(-ChunkByteBias));
}

void ApplyChunkBias(uint8_t* chunk, uint16_t length) {
  AddToChunkBytes(chunk, length, ChunkByteBias);
}

bool AtPayloadEnd(const PayloadCursor& cursor) {
  return cursor.position >= cursor.size;
}

namespace {

const uint8_t* Take(PayloadCursor& cursor, size_t count) {
  if (cursor.position > cursor.size || cursor.size - cursor.position < count) return nullptr;
  const uint8_t* p = cursor.data + cursor.position;
  cursor.position += count;
  return p;
}

}  // namespace

bool TakeTitleBlock(PayloadCursor& cursor, ShortText* scrambledTitle) {
  const uint8_t* p = Take(cursor, TitleBlockSize);
  if (!p) return false;
  uint8_t block[TitleBlockSize];
  std::memcpy(block, p, sizeof block);
  *scrambledTitle = ParseTitleBlock(block);
  return true;
}

bool TakeRecordHeader(PayloadCursor& cursor, RecordHeader* header) {
  const uint8_t* p = Take(cursor, RecordHeaderSize);
  if (!p) return false;
  uint8_t bytes[RecordHeaderSize];
  std::memcpy(bytes, p, sizeof bytes);
  *header = ParseRecordHeader(bytes);
  return true;
}

bool TakeChunk(PayloadCursor& cursor, const uint8_t** chunk, uint16_t* length) {
  const uint8_t* p = Take(cursor, ChunkLengthSize);
  if (!p) return false;
  *length = ReadLe16(p);
  *chunk = Take(cursor, *length);
  return *chunk != nullptr;
}
