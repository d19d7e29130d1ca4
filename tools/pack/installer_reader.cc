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
#include "payload/link_watch.h"
#include "payload/record_extension.h"
#include "payload/record_names.h"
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
  RecordExtension extension;
  ExtensionFault extensionFault = ExtensionFault::None;
  std::string target;    // a link's, descrambled
  uint64_t stored = 0;   // extension area, chunks with their length fields and terminator
  uint64_t chunks = 0;   // how many
  uint64_t decoded = 0;  // data bytes after the preambles
  uint32_t crc = 0;      // of the decoded data
  std::string fault;     // the first problem found in the chunks
};

bool TakeExtension(PayloadCursor& cursor, RecordFacts* facts) {
  const uint32_t bits = facts->header.reserved;
  if (bits == 0) return true;
  const uint8_t* area = nullptr;
  uint16_t length = 0;
  if (!TakeExtensionArea(cursor, &area, &length)) {
    facts->fault =
        "the extension area is cut off or over " + std::to_string(ExtensionAreaMax) + " bytes";
    return false;
  }
  facts->stored += ExtensionLengthSize + length;
  facts->extensionFault = ParseRecordExtension(bits, area, length, &facts->extension);
  if (facts->extensionFault != ExtensionFault::None) return true;
  if (facts->extension.hasLongName)
    facts->name = TextString(DescrambleText(facts->extension.longName));
  facts->target = TextString(DescrambleText(facts->extension.target));
  return true;
}

// Walks one record from its header to its terminator; with `decode`, every
// chunk goes through DecompressChunk.
bool TakeRecord(PayloadCursor& cursor, bool decode, RecordFacts* facts) {
  const size_t at = cursor.position;
  if (!TakeRecordHeader(cursor, &facts->header)) {
    facts->fault = "a record header is cut off at payload byte " + std::to_string(at);
    return false;
  }
  facts->name = TextString(DescrambleText(facts->header.name));
  if (!TakeExtension(cursor, facts)) return false;
  for (;;) {
    const uint8_t* chunk = nullptr;
    uint16_t length = 0;
    if (!TakeChunk(cursor, &chunk, &length)) {
      facts->fault = "the chunks are cut off (no terminator)";
      return false;
    }
    facts->stored += ChunkLengthSize + length;
    if (length == 0) return true;
    ++facts->chunks;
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

bool IsDirectoryRecord(const RecordFacts& facts) {
  return facts.extensionFault == ExtensionFault::None &&
         facts.extension.kind == RecordKind::Directory;
}

bool IsLinkRecord(const RecordFacts& facts) {
  return facts.extensionFault == ExtensionFault::None && facts.extension.kind == RecordKind::Link;
}

NameBytes BytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), static_cast<int>(s.size())};
}

const char* KindText(const RecordFacts& facts) {
  if (facts.extensionFault != ExtensionFault::None) return "?";
  switch (facts.extension.kind) {
    case RecordKind::Directory:
      return "dir";
    case RecordKind::Link:
      return "link";
    case RecordKind::File:
      break;
  }
  return "file";
}

std::string ModeText(const RecordFacts& facts) {
  if (facts.extensionFault != ExtensionFault::None || !facts.extension.hasMode ||
      facts.extension.kind == RecordKind::Link)
    return "-";
  char text[8];
  std::snprintf(text, sizeof text, "%04o", facts.extension.mode);
  return text;
}

// What follows the CRC on a listing line: a link's target, or what is wrong
// with the extension.
std::string ListingTail(const RecordFacts& facts) {
  char bits[16];
  std::snprintf(bits, sizeof bits, "0x%08" PRIx32, facts.header.reserved);
  switch (facts.extensionFault) {
    case ExtensionFault::UnknownBits:
      return std::string(" (unknown extension bits in ") + bits + ")";
    case ExtensionFault::Malformed:
      return std::string(" (broken extension, bits ") + bits + ")";
    case ExtensionFault::None:
      break;
  }
  return IsLinkRecord(facts) ? " -> " + EscapedName(facts.target) : "";
}

// The fault the stub would find in a record, whatever its chunks hold; the
// watch follows the records as the stub does.
std::string StubFault(const RecordFacts& facts, LinkWatch& watch) {
  switch (facts.extensionFault) {
    case ExtensionFault::UnknownBits:
      return "unknown extension bits: the installer skips this record";
    case ExtensionFault::Malformed:
      return "a broken extension area: the installer skips this record";
    case ExtensionFault::None:
      break;
  }
  const NameBytes name = BytesOf(facts.name);
  const bool directory = IsDirectoryRecord(facts);
  switch (CheckAgainstLinks(watch, name, directory)) {
    case LinkVerdict::BelowLink:
      return "lies at or below the link " + TextString(watch.lastLink) +
             ": the installer skips this record";
    case LinkVerdict::OutOfOrder:
      return "after a link, out of record order: the installer skips this record";
    case LinkVerdict::Clear:
      break;
  }
  const bool link = IsLinkRecord(facts);
  if (link && !IsContainedLinkTarget(name, BytesOf(facts.target)))
    return "the link's target " + facts.target + " leaves the tree: the installer skips it";
  if ((directory || link) && (facts.chunks > 0 || facts.header.size != 0 || facts.header.crc != 0))
    return "a directory or link record with data, which the installer drops";
  NoteRecord(watch, name, directory, link);
  return "";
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
  std::fprintf(out, "%-4s %4s %-40s %12s %12s %8s\n", "kind", "mode", "name", "size", "stored",
               "crc");
  while (!AtPayloadEnd(installer.cursor)) {
    RecordFacts facts;
    if (!TakeRecord(installer.cursor, false, &facts)) {
      *error = path + ": malformed payload: " + facts.fault;
      return false;
    }
    std::fprintf(out, "%-4s %4s %-40s %12" PRId32 " %12" PRIu64 " %08" PRIx32 "%s\n",
                 KindText(facts), ModeText(facts).c_str(), EscapedName(facts.name).c_str(),
                 facts.header.size, facts.stored + RecordHeaderSize, facts.header.crc,
                 ListingTail(facts).c_str());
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
  LinkWatch watch;
  while (!AtPayloadEnd(installer.cursor)) {
    RecordFacts facts;
    if (!TakeRecord(installer.cursor, true, &facts)) {
      *error = path + ": malformed payload: " + facts.fault;
      return false;
    }
    ++records;
    std::string fault = StubFault(facts, watch);
    if (fault.empty()) fault = facts.fault;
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
                 fault.empty() ? "ok" : EscapedName(fault).c_str());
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
