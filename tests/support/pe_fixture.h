// Windows programs' headers built by hand or changed in place: the few PE
// fields that say where a signature's certificate table lies (the security
// entry, data directory 4), and a signature's table appended as a signing
// tool appends it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint16_t Pe32Magic = 0x10B;
constexpr uint16_t Pe32PlusMagic = 0x20B;  // 64-bit

// A PE file's first `size` bytes: the DOS header naming the PE header at
// byte 64, the PE signature, the file header, and an optional header of the
// given magic that holds `directories` data directories, all zero; then
// zero bytes.
std::string PeHeaderOf(uint16_t magic, uint32_t directories, size_t size);
// Where the security entry of a PE file lies: its offset, then its size.
size_t SecurityEntryAt(const std::string& pe);
void SetSecurityEntry(std::string& pe, uint32_t start, uint32_t length);
// Zero bytes to the next multiple of 8, a certificate table of `length`
// bytes (not a real one: no program here reads it), and the security entry
// naming it.
void AppendCertificateTable(std::string& pe, uint32_t length);
