#include "pack/inputs.h"

#include <algorithm>

#include "pack/host.h"
#include "payload/escape.h"
#include "payload/format.h"

namespace {

const char* SkipReason(EntryKind kind) {
  switch (kind) {
    case EntryKind::SymbolicLink:
      return "symbolic link";
    case EntryKind::Device:
      return "device";
    case EntryKind::Socket:
      return "socket";
    case EntryKind::Fifo:
      return "fifo";
    case EntryKind::RegularFile:
    case EntryKind::Directory:
    case EntryKind::Other:
      break;
  }
  return "not a regular file";
}

// "\" + the relative path with '/' turned into '\'. A backslash inside a
// component would read as a separator at extraction, hence the check.
bool StoredNameOf(const std::string& relative, std::string* name) {
  if (relative.find('\\') != std::string::npos) return false;
  *name = "\\" + relative;
  std::replace(name->begin(), name->end(), '/', '\\');
  return true;
}

bool NameHoldsControl(const std::string& name) {
  return HoldsControlCharacter(reinterpret_cast<const uint8_t*>(name.data()), name.size());
}

bool HasEntryBelow(const std::vector<TreeEntry>& entries, size_t index) {
  const std::string prefix = entries[index].relative + "/";
  return index + 1 < entries.size() &&
         entries[index + 1].relative.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool CollectInputs(const std::string& root, const FileIdentity* output, InputList* list,
                   std::string* error) {
  std::vector<TreeEntry> entries;
  if (!WalkTree(root, &entries, error)) return false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const TreeEntry& entry = entries[i];
    const std::string path = root + "/" + entry.relative;
    if (entry.kind == EntryKind::Directory) {
      if (!HasEntryBelow(entries, i)) list->skipped.push_back(path + ": empty directory, left out");
      continue;
    }
    if (entry.kind != EntryKind::RegularFile) {
      list->skipped.push_back(path + ": " + SkipReason(entry.kind) + ", left out");
      continue;
    }
    if (output && SameFile(*output, entry.identity)) {
      list->skipped.push_back(path + ": the installer being written, left out");
      continue;
    }
    std::string name;
    if (NameHoldsControl(entry.relative)) {
      list->errors.push_back(path + ": a name holding a control character cannot be stored");
      continue;
    }
    if (!StoredNameOf(entry.relative, &name)) {
      list->errors.push_back(path + ": a name holding a backslash cannot be stored");
      continue;
    }
    if (name.size() > size_t{RecordNameMaxLength}) {
      list->errors.push_back(path + ": stored name " + name + " is " + std::to_string(name.size()) +
                             " bytes, the limit is " + std::to_string(RecordNameMaxLength));
      continue;
    }
    if (entry.size >= StoredFileLimit) {
      list->errors.push_back(path + ": " + std::to_string(entry.size) + " bytes, the limit is " +
                             std::to_string(StoredFileLimit - 1) + " bytes (2 GiB - 1)");
      continue;
    }
    list->files.push_back({path, name, entry.size});
  }
  std::sort(list->files.begin(), list->files.end(),
            [](const InputFile& a, const InputFile& b) { return a.storedName < b.storedName; });
  return true;
}
