#include "pack/installer_reader.h"

#include <cstring>
#include <memory>
#include <vector>

#include "pack/escaped.h"
#include "pack/host.h"
#include "payload/little_endian.h"
#include "payload/payload_stamp.h"
#include "payload/payload_walk.h"
#include "platform/files.h"
#include "platform/io_result.h"

namespace {

// A stub is far smaller than most installers: the stamp is looked for in
// pieces from the start, never in the whole file at once.
constexpr size_t StampSearchBlock = 1 << 16;
constexpr size_t StampBytes = PayloadStampMarkerLength + PayloadStampValueLength;

// The value of the first stamp: the stub's, since it holds it once and comes
// first. False when the file has none.
bool FindPayloadOffset(InputReader& reader, uint32_t* offset, std::string* error) {
  std::vector<uint8_t> window(StampBytes - 1 + StampSearchBlock);
  size_t kept = 0;
  for (;;) {
    size_t got = 0;
    if (!ReadInput(reader, window.data() + kept, StampSearchBlock, &got, error)) return false;
    const size_t size = kept + got;
    const size_t at = FindPayloadStamp(window.data(), size);
    if (at != NoPayloadStamp) {
      *offset = ReadLe32(window.data() + at);
      return true;
    }
    if (got < StampSearchBlock) {
      *error = "no payload offset stamp: not an installer";
      return false;
    }
    // A stamp across the end of this piece is found whole in the next.
    kept = StampBytes - 1;
    std::memmove(window.data(), window.data() + size - kept, kept);
  }
}

// The installer open for a walk from its payload on, with both buffers.
struct Installer {
  InputReader reader;
  DosFile file;
  uint8_t input[ChunkBufferSize];
  uint8_t output[ChunkBufferSize];
  PayloadWalk walk{.file = &file, .input = input, .output = output};
  uint8_t titleBlock[TitleBlockSize];
  WalkFault startFault = WalkFault::None;
  InstallerSettings settings;

  ~Installer() { CloseInput(reader); }
};

bool OpenInstaller(const std::string& path, Installer* installer, std::string* error) {
  std::string why;
  uint32_t offset = 0;
  uint64_t size = 0;
  if (!OpenInput(path, &installer->reader, &why) ||
      !FindPayloadOffset(installer->reader, &offset, &why) ||
      !InputSize(installer->reader, &size, &why)) {
    *error = path + ": " + why;
    return false;
  }
  if (offset > size) {
    *error = path + ": its payload offset stamp is past the end: not an installer";
    return false;
  }
  // The walk reads through the platform's file layer, on the same
  // descriptor; the reader closes it.
  installer->file.handle = installer->reader.descriptor;
  installer->file.recordSize = 1;
  installer->startFault = StartPayloadWalk(installer->walk, offset, installer->titleBlock);
  return true;
}

std::string FaultText(const PayloadWalk& walk, WalkFault fault) {
  char text[PayloadLineMax];
  LineBuffer line = LineInto(text);
  DescribeWalkFault(walk, fault, line);
  return text;
}

// The title line, then the settings read; the walk is then at the first
// record.
bool PrintTitle(Installer& installer, const std::string& path, std::FILE* out, std::string* error) {
  if (installer.startFault != WalkFault::None) {
    *error = path + ": malformed payload: " + FaultText(installer.walk, installer.startFault);
    return false;
  }
  char text[PayloadLineMax];
  LineBuffer line = LineInto(text);
  FormatTitleLine(installer.titleBlock, line);
  std::fprintf(out, "%s\n", text);
  const WalkFault fault = ReadSettings(installer.walk, &installer.settings);
  if (fault != WalkFault::None) {
    *error = path + ": malformed payload: " + FaultText(installer.walk, fault);
    return false;
  }
  return true;
}

void PrintSetupCommand(const Installer& installer, std::FILE* out) {
  std::vector<char> text(SetupLineMax);
  LineBuffer line{text.data(), text.size()};
  if (FormatSetupLine(installer.settings, line)) std::fprintf(out, "%s\n", text.data());
}

std::string NameOf(const WalkedRecord& record) {
  return std::string(reinterpret_cast<const char*>(record.name.chars), record.name.length);
}

}  // namespace

bool ListInstaller(const std::string& path, std::FILE* out, std::string* error) {
  auto installer = std::make_unique<Installer>();
  if (!OpenInstaller(path, installer.get(), error) || !PrintTitle(*installer, path, out, error))
    return false;
  PrintSetupCommand(*installer, out);
  std::fprintf(out, "%s\n", ListingHeadingLine());
  char text[PayloadLineMax];
  while (!PayloadWalkEnded(installer->walk)) {
    WalkedRecord record;
    const WalkFault fault = WalkRecord(installer->walk, false, &record);
    if (fault != WalkFault::None) {
      *error = path + ": malformed payload: " + FaultText(installer->walk, fault);
      return false;
    }
    LineBuffer line = LineInto(text);
    FormatListingLine(record, line);
    std::fprintf(out, "%s\n", text);
  }
  return true;
}

bool VerifyInstaller(const std::string& path, std::FILE* out, std::string* error) {
  auto installer = std::make_unique<Installer>();
  if (!OpenInstaller(path, installer.get(), error)) return false;
  // The records are still walked after a seal fault, for what they show;
  // the stub refuses such an installer before it writes anything.
  const SealCheck seal =
      CheckPayloadSeal(installer->walk, installer->startFault, installer->titleBlock);
  char text[PayloadLineMax];
  LineBuffer sealLine = LineInto(text);
  FormatSealLine(seal, sealLine);
  std::fprintf(out, "%s\n", text);
  std::string sealFault;
  if (seal.damage.kind != DamageKind::None) {
    char description[DamageTextMax];
    DescribeDamage(seal.damage, description);
    sealFault = path + ": damaged installer: " + description;
  }
  if (!PrintTitle(*installer, path, out, error)) {
    if (!sealFault.empty()) *error = sealFault;
    return false;
  }
  EntryCounts entries;
  int bad = 0;
  WalkFault fault = WalkFault::None;
  while (fault == WalkFault::None && !PayloadWalkEnded(installer->walk)) {
    WalkedRecord record;
    fault = WalkRecord(installer->walk, true, &record);
    // A record cut off after its header is named as the stub names it;
    // without a whole header there is no record to name.
    if (fault != WalkFault::None && fault != WalkFault::CutChunks) {
      *error = path + ": malformed payload: " + FaultText(installer->walk, fault);
      return false;
    }
    CountEntry(entries, record);
    LineBuffer line = LineInto(text);
    FormatCheckLine(installer->walk, fault, record, line);
    std::fprintf(out, "%s\n", text);
    LineBuffer faultText = LineInto(text);
    if (DescribeRecordFault(record, faultText) && bad++ == 0) {
      *error = path + ": " + NameOf(record) + ": " + text;
    }
  }
  if (bad > 0) return false;
  if (!sealFault.empty()) {
    *error = sealFault;
    return false;
  }
  LineBuffer summary = LineInto(text);
  AppendEntryCounts(summary, entries);
  AppendChars(summary, " ok");
  std::fprintf(out, "%s\n", text);
  return true;
}
