// Payloads built by hand, byte by byte: records with any name, CRC and size,
// chunks of plain literal streams, and the seal of a whole installer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

std::string Le16(uint16_t v);
// The chunk length 0 that ends a record.
extern const std::string EndMark;

// CRC-32 as the stub computes it, over any length.
uint32_t CrcOf(const std::string& data);
// A record header with the name scrambled.
std::string HeaderOf(const std::string& name, uint32_t crc, int32_t size);
// Length, then the stream with the chunk bias applied.
std::string StoredChunk(std::string stream);
// The simplest valid stream: a control word of sixteen literal bits (zero)
// before every sixteen bytes.
std::string LiteralStream(const std::string& block);
// A preamble that is not all one byte.
std::string Preamble();
// One chunk whose decoded block is the preamble, then the data.
std::string DataChunk(const std::string& data);
// Text and binary bytes alike, the same for a given seed.
std::string DataOf(size_t size, uint32_t seed);
// A chunk of a few stored bytes whose data is ChunkDataMax copies of value:
// long runs only, so a record of many of them is cheap to build and store.
std::string RunChunk(char value);
// A record of `chunks` such chunks.
std::string RunRecordOf(const std::string& name, char value, int chunks);
// A whole record: header with the data's size and CRC, chunks of at most
// chunkData bytes, the end mark.
std::string RecordOf(const std::string& name, const std::string& data, size_t chunkData = 8000);

// Extended records (payload/record_extension.h): a text field (length byte,
// scrambled bytes), a mode field, a header whose `reserved` holds bits
// followed by the area's length and fields, and whole records of each kind.
std::string TextField(const std::string& text);
std::string ModeField(uint16_t mode);
std::string ExtendedHeaderOf(const std::string& name, uint32_t bits, const std::string& fields,
                             uint32_t crc = 0, int32_t size = 0);
std::string FileRecordOf(const std::string& name, uint16_t mode, const std::string& data);
std::string DirectoryRecordOf(const std::string& name, uint16_t mode);
std::string LinkRecordOf(const std::string& name, const std::string& target);
// A name in the long-name field, the header's own left empty.
std::string LongFileRecordOf(const std::string& name, const std::string& data);

// The seal of an installer (stub of stubSize bytes, then the payload) made
// to match its payload as it now is, or taken out (the tail zero, as an
// installer of another packer has it).
void Reseal(std::string& installer, size_t stubSize);
void Unseal(std::string& installer, size_t stubSize);
