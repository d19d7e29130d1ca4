#include "pack/installer_reader.h"

#include <cinttypes>
#include <cstring>
#include <vector>

#include "pack/escaped.h"
#include "pack/host.h"
#include "pack/stub.h"
#include "payload/crc32.h"
#include "payload/decompress.h"
#include "payload/format.h"
#include "payload/seal.h"

namespace {

struct Installer {
  std::vector<uint8_t> bytes;
  PayloadCursor cursor;
};

bool OpenInstaller(const std::string& path, Installer* installer, std::string* error) {
  std::string why;
  if (!ReadFileBytes(path, &installer->bytes, &why)) {
    *error = path + ": " + why;
    return false;
  }
  uint32_t offset = 0;
  if (!ReadPayloadStamp(installer->bytes, &offset) || offset > installer->bytes.size()) {
    *error = path + ": no payload offset stamp, or one past the end: not an installer";
    return false;
  }
  installer->cursor = {installer->bytes.data() + offset, installer->bytes.size() - offset, 0};
  return true;
}

std::string TextString(const ShortText& text) {
  return std::string(reinterpret_cast<const char*>(text.chars), text.length);
}

bool TakeTitle(Installer& installer, const std::string& path, std::FILE* out, std::string* error) {
  ShortText title;
  if (!TakeTitleBlock(installer.cursor, &title)) {
    *error = path + ": malformed payload: the title block is cut off";
    return false;
  }
  std::fprintf(out, "title: %s\n", EscapedTitle(TextString(DescrambleText(title))).c_str());
  return true;
}

// What one record holds, read or decoded.
struct RecordFacts {
  std::string name;
  RecordHeader header;
  uint64_t stored = 0;   // chunk bytes with their length fields and terminator
  uint64_t decoded = 0;  // data bytes after the preambles
  uint32_t crc = 0;      // of the decoded data
  std::string fault;     // the first problem found in the chunks
};

// Walks one record from its header to its terminator; with `decode`, every
// chunk goes through DecompressChunk.
bool TakeRecord(PayloadCursor& cursor, bool decode, RecordFacts* facts) {
  const size_t at = cursor.position;
  if (!TakeRecordHeader(cursor, &facts->header)) {
    facts->fault = "a record header is cut off at payload byte " + std::to_string(at);
    return false;
  }
  facts->name = TextString(DescrambleText(facts->header.name));
  for (;;) {
    const uint8_t* chunk = nullptr;
    uint16_t length = 0;
    if (!TakeChunk(cursor, &chunk, &length)) {
      facts->fault = "the chunks are cut off (no terminator)";
      return false;
    }
    facts->stored += ChunkLengthSize + length;
    if (length == 0) return true;
    if (length > ChunkBufferSize) {
      facts->fault = "a chunk length of " + std::to_string(length) + " is over 16384";
      return false;
    }
    if (!decode) continue;
    uint8_t input[ChunkBufferSize];
    uint8_t output[ChunkBufferSize];
    std::memcpy(input, chunk, length);
    RemoveChunkBias(input, length);
    bool malformed = false;
    const uint16_t produced = DecompressChunk(input, length, output, &malformed);
    if (malformed && facts->fault.empty()) facts->fault = "a chunk's stream is malformed";
    if (produced < PreambleLength) {
      if (facts->fault.empty()) facts->fault = "a chunk decodes to less than its preamble";
      continue;
    }
    const uint16_t data = static_cast<uint16_t>(produced - PreambleLength);
    facts->crc = Crc32Update(facts->crc, output + PreambleLength, data);
    facts->decoded += data;
  }
}

// The same check as the stub's at start-up, on the bytes after the stub:
// prints the seal's line and gives the damage found, if any.
PayloadDamage CheckSeal(const Installer& installer, std::FILE* out) {
  const PayloadCursor& all = installer.cursor;
  Seal seal;
  bool sealed = false;
  PayloadDamage damage;
  if (all.size < size_t{TitleBlockSize}) {
    damage = CutTitleBlockDamage(static_cast<int>(all.size));
  } else {
    uint8_t block[TitleBlockSize];
    std::memcpy(block, all.data, TitleBlockSize);
    damage = ReadSeal(block, &seal, &sealed);
  }
  if (damage.kind == DamageKind::None && sealed) {
    const size_t length = all.size - TitleBlockSize;
    damage = CompareWithSeal(seal, length, Crc32UpdateLong(0, all.data + TitleBlockSize, length));
  }
  if (damage.kind != DamageKind::None) {
    char text[DamageTextMax];
    DescribeDamage(damage, text);
    std::fprintf(out, "seal: %s\n", text);
  } else if (sealed) {
    std::fprintf(out, "seal: ok, %" PRIu64 " bytes, CRC-32 %08" PRIX32 "\n", seal.length, seal.crc);
  } else {
    std::fprintf(out, "seal: none (not made by zerith-pack, or by an older one)\n");
  }
  return damage;
}

}  // namespace

bool ListInstaller(const std::string& path, std::FILE* out, std::string* error) {
  Installer installer;
  if (!OpenInstaller(path, &installer, error) || !TakeTitle(installer, path, out, error))
    return false;
  std::fprintf(out, "%-40s %12s %12s %8s\n", "name", "size", "stored", "crc");
  while (!AtPayloadEnd(installer.cursor)) {
    RecordFacts facts;
    if (!TakeRecord(installer.cursor, false, &facts)) {
      *error = path + ": malformed payload: " + facts.fault;
      return false;
    }
    std::fprintf(out, "%-40s %12" PRId32 " %12" PRIu64 " %08" PRIx32 "\n",
                 EscapedName(facts.name).c_str(), facts.header.size,
                 facts.stored + RecordHeaderSize, facts.header.crc);
  }
  return true;
}

bool VerifyInstaller(const std::string& path, std::FILE* out, std::string* error) {
  Installer installer;
  if (!OpenInstaller(path, &installer, error)) return false;
  // The records are still walked after a seal fault, for what they show;
  // the stub refuses such an installer before it writes anything.
  const PayloadDamage damage = CheckSeal(installer, out);
  std::string sealFault;
  if (damage.kind != DamageKind::None) {
    char text[DamageTextMax];
    DescribeDamage(damage, text);
    sealFault = path + ": damaged installer: " + text;
  }
  if (!TakeTitle(installer, path, out, error)) {
    if (!sealFault.empty()) *error = sealFault;
    return false;
  }
  int records = 0;
  int bad = 0;
  while (!AtPayloadEnd(installer.cursor)) {
    RecordFacts facts;
    if (!TakeRecord(installer.cursor, true, &facts)) {
      *error = path + ": malformed payload: " + facts.fault;
      return false;
    }
    ++records;
    std::string fault = facts.fault;
    if (fault.empty() && facts.crc != facts.header.crc) {
      char text[80];
      std::snprintf(text, sizeof text, "CRC mismatch: stored %08" PRIx32 ", decoded %08" PRIx32,
                    facts.header.crc, facts.crc);
      fault = text;
    }
    if (fault.empty() && facts.decoded != uint64_t(uint32_t(facts.header.size)))
      fault = "size mismatch: stored " + std::to_string(facts.header.size) + ", decoded " +
              std::to_string(facts.decoded);
    std::fprintf(out, "%-40s %s\n", EscapedName(facts.name).c_str(),
                 fault.empty() ? "ok" : fault.c_str());
    if (!fault.empty() && bad++ == 0) *error = path + ": " + facts.name + ": " + fault;
  }
  if (bad > 0) return false;
  if (!sealFault.empty()) {
    *error = sealFault;
    return false;
  }
  std::fprintf(out, "%d records ok\n", records);
  return true;
}
