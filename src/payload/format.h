// Payload layout (all integers little-endian; docs/payload-format.md):
//
//   stub executable        PayloadOffset bytes
//   TitleBlock             80 bytes: length byte, scrambled title, zeros
//   FileRecord...          to the end of the file, each:
//     RecordHeader         61 bytes (signature, name, crc, size, reserved)
//     Chunk...             u16 stored length L (1..16384), L stream bytes
//     u16 0                end of the record
#pragma once

#include <cstddef>
#include <cstdint>

#include "payload/little_endian.h"
#include "text/short_text.h"

constexpr int TitleBlockSize = 80;
constexpr int TitleMaxLength = TitleBlockSize - 1;  // 79
constexpr int RecordHeaderSize = 61;
constexpr int RecordNameField = 41;  // length byte + 40
constexpr int RecordNameMaxLength = RecordNameField - 1;
constexpr int ChunkLengthSize = 2;
// Both extraction buffers; the most stored bytes and decoded bytes of a chunk.
constexpr uint16_t ChunkBufferSize = 16384;
// Every chunk decodes to this preamble, dropped, then the file's data.
constexpr uint16_t PreambleLength = 2500;
constexpr uint16_t ChunkDataMax = ChunkBufferSize - PreambleLength;  // 13884
static_assert(PreambleLength < ChunkBufferSize);

// Generator state before the first key byte of every scrambled text.
constexpr uint32_t TextScrambleSeed = 0x2E1F7A93;
// Added (mod 256) to every stored byte of a chunk but the first.
constexpr uint8_t ChunkByteBias = 0x3D;

// "TUVLIB", "!", ESC: written in every record, never checked.
constexpr uint8_t RecordSignature[8] = {'T', 'U', 'V', 'L', 'I', 'B', '!', 27};

struct RecordHeader {
  uint8_t signature[8];
  ShortText name;     // as stored (scrambled), length at most 40
  uint32_t crc;       // CRC-32 of the file's bytes (Crc32Update from 0)
  int32_t size;       // file length; shown, never enforced
  uint32_t reserved;  // 0
};

// Length bytes above the field's limit are cut to it, so nothing is read
// outside the field.
ShortText ParseTitleBlock(const uint8_t (&block)[TitleBlockSize]);
void FormatTitleBlock(const ShortText& scrambledTitle, uint8_t (&block)[TitleBlockSize]);
RecordHeader ParseRecordHeader(const uint8_t (&bytes)[RecordHeaderSize]);
void FormatRecordHeader(const RecordHeader& header, uint8_t (&bytes)[RecordHeaderSize]);

// XORs every byte with the key stream drawn from RandomBelow(128) | 128,
// starting from TextScrambleSeed; the generator state is restored. The same
// operation scrambles and descrambles.
ShortText DescrambleText(const ShortText& text);
inline ShortText ScrambleText(const ShortText& text) {
  return DescrambleText(text);
}

// Positions 1 to length - 1: byte - ChunkByteBias (mod 256); byte 0 stays.
void RemoveChunkBias(uint8_t* chunk, uint16_t length);
void ApplyChunkBias(uint8_t* chunk, uint16_t length);

// A walk over a payload held in memory (the packer's --list and --verify, and
// tests). Each call checks that the item lies within the payload.
struct PayloadCursor {
  const uint8_t* data;
  size_t size;
  size_t position;
};
bool AtPayloadEnd(const PayloadCursor& cursor);
// False when fewer bytes than asked are left.
bool TakeTitleBlock(PayloadCursor& cursor, ShortText* scrambledTitle);
bool TakeRecordHeader(PayloadCursor& cursor, RecordHeader* header);
// Gives the next chunk's stored bytes (bias still applied) in *chunk and its
// length in *length; a length of 0 is the end of the record.
bool TakeChunk(PayloadCursor& cursor, const uint8_t** chunk, uint16_t* length);
