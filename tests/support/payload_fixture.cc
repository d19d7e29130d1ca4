/*
 * Assembles payload bytes from the inside out. A block of preamble and data becomes a literal or
 * run stream, StoredChunk biases it and puts its length in front, and a record is a header, its
 * chunks and EndMark. The extended builders put a length-prefixed field area between header and
 * chunks. The CRC and size in a header cover the data alone, never the preamble. Reseal comes
 * last, after every change to the payload, because it sums the bytes as they then stand.
 */
#include "payload_fixture.h"

#include <cstring>

#include "payload/crc32.h"
#include "payload/format.h"
#include "payload/record_extension.h"
#include "payload/seal.h"

std::string Le16(uint16_t v) {
  uint8_t b[2];
  WriteLe16(b, v);
  return std::string(reinterpret_cast<char*>(b), 2);
}

const std::string EndMark = Le16(0);

uint32_t CrcOf(const std::string& data) {
  return Crc32UpdateLong(0, reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

std::string HeaderOf(const std::string& name, uint32_t crc, int32_t size) {
  // Value initialization zeroes the fields not set here, among them the one ExtendedHeaderOf later
  // overwrites.
  RecordHeader header{};
  std::memcpy(header.signature, RecordSignature, sizeof header.signature);
  header.name = ScrambleText(
      TextOfBytes(reinterpret_cast<const uint8_t*>(name.data()), static_cast<int>(name.size())));
  header.crc = crc;
  header.size = size;
  uint8_t bytes[RecordHeaderSize];
  FormatRecordHeader(header, bytes);
  return std::string(reinterpret_cast<char*>(bytes), RecordHeaderSize);
}

// Taken by value because the bias is applied in place. The length has 16 bits, so a stream may
// hold at most 65535 bytes; 8000 data bytes with the preamble make 10500 literals and 657 control
// words, 11814 bytes in all.
std::string StoredChunk(std::string stream) {
  auto* bytes = reinterpret_cast<uint8_t*>(stream.data());
  ApplyChunkBias(bytes, static_cast<uint16_t>(stream.size()));
  return Le16(static_cast<uint16_t>(stream.size())) + stream;
}

std::string LiteralStream(const std::string& block) {
  std::string stream;
  for (size_t i = 0; i < block.size(); ++i) {
    if (i % 16 == 0) stream += Le16(0);
    stream += block[i];
  }
  return stream;
}

std::string Preamble() {
  std::string preamble(PreambleLength, '\0');
  // Steps of 7 modulo 256 give 1, 8, 15 and so on; no value returns within 256 bytes.
  for (size_t i = 0; i < preamble.size(); ++i) preamble[i] = static_cast<char>(i * 7 + 1);
  return preamble;
}

std::string DataChunk(const std::string& data) {
  return StoredChunk(LiteralStream(Preamble() + data));
}

std::string DataOf(size_t size, uint32_t seed) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Blocks of 512 bytes alternate: 0 to 511 are lowercase letters, 512 to 1023 take any byte
    // value. Both use high bits of the generator, whose low bits repeat with short periods.
    data[i] = (i / 512) % 2 == 0 ? static_cast<char>('a' + (seed >> 16) % 26)
                                 : static_cast<char>(seed >> 24);
  }
  return data;
}

std::string RunChunk(char value) {
  // Long runs: T = 1N, X, V gives N + 16 X + 19 bytes of V. The preamble's
  // 2500 is N 1, X 155; the data's 13884 is three of 4114 (N 15, X 255) and
  // one of 1542 (N 3, X 95).
  static_assert(PreambleLength == 2500 && ChunkDataMax == 3 * 4114 + 1542);
  std::string stream = Le16(0xF800);  // five tokens
  // The preamble's run: 1 + 16 * 155 + 19 = 2500. Here the preamble is value too, not the bytes of
  // Preamble(). The whole stream is 17 bytes: the control word and five tokens of three.
  stream += std::string("\x11\x9B") + value;
  for (int i = 0; i < 3; ++i) stream += std::string("\x1F\xFF") + value;
  stream += std::string("\x13\x5F") + value;
  return StoredChunk(stream);
}

std::string RunRecordOf(const std::string& name, char value, int chunks) {
  const std::string one(ChunkDataMax, value);
  uint32_t crc = 0;
  for (int i = 0; i < chunks; ++i)
    crc = Crc32UpdateLong(crc, reinterpret_cast<const uint8_t*>(one.data()), one.size());
  // The size is a signed 32-bit number, which limits chunks to 154673.
  std::string record = HeaderOf(name, crc, chunks * ChunkDataMax);
  const std::string chunk = RunChunk(value);
  for (int i = 0; i < chunks; ++i) record += chunk;
  return record + EndMark;
}

std::string RecordOf(const std::string& name, const std::string& data, size_t chunkData) {
  std::string record = HeaderOf(name, CrcOf(data), static_cast<int32_t>(data.size()));
  // chunkData must not be 0, or the loop would never advance. With 20000 bytes and the default
  // 8000 the chunks carry 8000, 8000 and 4000; empty data gives a header and the end mark only.
  for (size_t at = 0; at < data.size(); at += chunkData)
    record += DataChunk(data.substr(at, chunkData));
  return record + EndMark;
}

// The installer must reach at least to the end of its title block. Length and CRC cover what
// follows that block, so the seal does not sum itself, and the block is put back at the same size,
// so no offset moves.
void Reseal(std::string& installer, size_t stubSize) {
  const size_t after = stubSize + TitleBlockSize;
  uint8_t block[TitleBlockSize];
  std::memcpy(block, installer.data() + stubSize, TitleBlockSize);
  // A sealed block keeps its version: what the payload holds is the test's.
  Seal seal;
  bool sealed = false;
  Seal found;
  ReadSeal(block, &found, &sealed);
  if (sealed) seal.version = found.version;
  seal.length = installer.size() - after;
  seal.crc = CrcOf(installer.substr(after));
  PutSeal(seal, block);
  installer.replace(stubSize, TitleBlockSize, reinterpret_cast<char*>(block), TitleBlockSize);
}

void Unseal(std::string& installer, size_t stubSize) {
  installer.replace(stubSize + SealOffset, SealSize, std::string(SealSize, '\0'));
}

std::string TextField(const std::string& text) {
  const ShortText scrambled = ScrambleText(
      TextOfBytes(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size())));
  // The length byte comes from the scrambled text, not from the argument, so it matches the bytes
  // that follow it.
  return std::string(1, static_cast<char>(scrambled.length)) +
         std::string(reinterpret_cast<const char*>(scrambled.chars), scrambled.length);
}

std::string ModeField(uint16_t mode) {
  return Le16(mode);
}

// A header whose `reserved` holds bits, then the extension area's length and
// fields as given.
std::string ExtendedHeaderOf(const std::string& name, uint32_t bits, const std::string& fields,
                             uint32_t crc, int32_t size) {
  std::string header = HeaderOf(name, crc, size);
  uint8_t reserved[4];
  WriteLe32(reserved, bits);
  // Replaces bytes 57 to 60 of the finished header, four for four, so the fields behind them stay
  // in place.
  header.replace(57, 4, reinterpret_cast<const char*>(reserved), 4);
  return header + Le16(static_cast<uint16_t>(fields.size())) + fields;
}

std::string FileRecordOf(const std::string& name, uint16_t mode, const std::string& data) {
  std::string record = ExtendedHeaderOf(name, ModeBit, ModeField(mode), CrcOf(data),
                                        static_cast<int32_t>(data.size()));
  // An empty file gets no chunk at all. Other data goes into a single one, so it must fit one
  // chunk.
  if (!data.empty()) record += DataChunk(data);
  return record + EndMark;
}

std::string DirectoryRecordOf(const std::string& name, uint16_t mode) {
  // The CRC and size keep their default of 0, as no data follows.
  return ExtendedHeaderOf(name, ModeBit | DirectoryBit, ModeField(mode)) + EndMark;
}

std::string LinkRecordOf(const std::string& name, const std::string& target) {
  return ExtendedHeaderOf(name, LinkBit, TextField(target)) + EndMark;
}

// A name in the long-name field, the header's own left empty.
std::string LongFileRecordOf(const std::string& name, const std::string& data) {
  return ExtendedHeaderOf("", LongNameBit, TextField(name), CrcOf(data),
                          static_cast<int32_t>(data.size())) +
         DataChunk(data) + EndMark;
}
