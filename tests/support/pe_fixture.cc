/*
 * Writes and edits the few PE header fields that lead to the certificate table. Every position is
 * derived from the pointer at 0x3C and the optional header's magic, so SecurityEntryAt also works
 * on headers not made by PeHeaderOf. Nothing here checks bounds: the caller's string must be long
 * enough.
 */
#include "pe_fixture.h"

#include "payload/little_endian.h"

namespace {

constexpr size_t PeHeaderAt = 64;
constexpr size_t PeHeaderPointerAt = 0x3C;
constexpr size_t OptionalHeaderSizeAt = 20;  // from the PE signature
constexpr size_t OptionalHeaderAt = 24;
constexpr size_t SecurityEntry = 4;

size_t DirectoriesAt(uint16_t magic) {
  // Offsets from the start of the optional header. The directory count is the four bytes just
  // before, at 108 or 92.
  return magic == Pe32PlusMagic ? 112 : 96;
}

uint8_t* BytesOf(std::string& s, size_t at) {
  return reinterpret_cast<uint8_t*>(s.data()) + at;
}

}  // namespace

// size must be at least 200 for PE32+, where the count field ends (64 + 24 + 112).
std::string PeHeaderOf(uint16_t magic, uint32_t directories, size_t size) {
  std::string pe(size, '\0');
  pe[0] = 'M';
  pe[1] = 'Z';
  WriteLe32(BytesOf(pe, PeHeaderPointerAt), PeHeaderAt);
  pe.replace(PeHeaderAt, 4, std::string("PE\0\0", 4));
  WriteLe16(BytesOf(pe, PeHeaderAt + 4), 0x8664);  // the machine: x86-64
  const size_t optionalSize = DirectoriesAt(magic) + 8 * directories;
  WriteLe16(BytesOf(pe, PeHeaderAt + OptionalHeaderSizeAt), static_cast<uint16_t>(optionalSize));
  const size_t optional = PeHeaderAt + OptionalHeaderAt;
  WriteLe16(BytesOf(pe, optional), magic);
  WriteLe32(BytesOf(pe, optional + DirectoriesAt(magic) - 4), directories);
  return pe;
}

size_t SecurityEntryAt(const std::string& pe) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(pe.data());
  const size_t optional = ReadLe32(bytes + PeHeaderPointerAt) + OptionalHeaderAt;
  // For a PE32+ header at 64 this is 64 + 24 + 112 + 32 = 232. The entry exists only if the header
  // holds five directories or more.
  return optional + DirectoriesAt(ReadLe16(bytes + optional)) + 8 * SecurityEntry;
}

void SetSecurityEntry(std::string& pe, uint32_t start, uint32_t length) {
  const size_t at = SecurityEntryAt(pe);
  WriteLe32(BytesOf(pe, at), start);
  WriteLe32(BytesOf(pe, at + 4), length);
}

void AppendCertificateTable(std::string& pe, uint32_t length) {
  // The outer modulo adds nothing to a size already aligned: 1001 gains 7 bytes, 1008 none.
  pe.append((8 - pe.size() % 8) % 8, '\0');
  const auto start = static_cast<uint32_t>(pe.size());
  std::string table(length, 'C');
  if (length >= 8) {
    // WIN_CERTIFICATE: its length, revision 2, type 2 (PKCS #7).
    WriteLe32(BytesOf(table, 0), length);
    WriteLe16(BytesOf(table, 4), 0x0200);
    WriteLe16(BytesOf(table, 6), 0x0002);
  }
  pe += table;
  SetSecurityEntry(pe, start, length);
}
