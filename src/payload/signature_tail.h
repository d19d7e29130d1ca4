// What may follow a payload: the Authenticode signature of a Windows
// installer. Signing appends a certificate table to the file, after zero
// bytes that pad it to a multiple of 8, and names it in the PE header's
// security entry (data directory 4: a file offset and a size). The stub
// and zerith-pack take that, and only that, after a sealed payload.
#pragma once

#include <cstdint>

#include "payload/format.h"
#include "payload/seal.h"
#include "platform/files.h"

constexpr uint64_t CertificateTableAlignment = 8;

struct CertificateTable {
  uint64_t start = 0;   // the file offset the security entry names
  uint64_t length = 0;  // 0: none named (not a PE file, or not signed)
  uint64_t fileSize = 0;
};

// The table the PE header at the start of file names, as it names it. The
// file's position is left anywhere; a read error is left pending.
CertificateTable FindCertificateTable(DosFile& file);

// Ends the file's reads (DosFile::readEnd) where the payload ends when a
// certificate table follows it: for a sealed payload where the seal's
// length says, when only the table's zero padding lies between; else at the
// table's start, so that the seal's check sees what else lies there. Gives
// the damage of a table that does not end the file or follows a payload
// without a seal. Leaves the file just after the title block.
PayloadDamage EndPayloadBeforeSignature(DosFile& file, uint32_t payloadOffset,
                                        const uint8_t (&titleBlock)[TitleBlockSize]);
