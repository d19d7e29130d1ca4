#include "pack/inputs.h"

#include <algorithm>

#include "pack/host.h"
#include "payload/escape.h"
#include "payload/record_names.h"

namespace {

const char* SkipReason(EntryKind kind) {
  switch (kind) {
    case EntryKind::Device:
      return "device";
    case EntryKind::Socket:
      return "socket";
    case EntryKind::Fifo:
      return "fifo";
    case EntryKind::RegularFile:
    case EntryKind::Directory:
    case EntryKind::SymbolicLink:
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

bool HoldsControl(const std::string& text) {
  return HoldsControlCharacter(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

NameBytes BytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), static_cast<int>(s.size())};
}

// A ".." that follows a name: the stub cannot tell where it leads.
bool ClimbsAfterAName(const std::string& target) {
  const NameBytes bytes = BytesOf(target);
  int at = 0;
  bool named = false;
  NameBytes component;
  while (NextComponent(bytes, &at, &component)) {
    const bool parent =
        component.length == 2 && component.bytes[0] == '.' && component.bytes[1] == '.';
    if (parent && named) return true;
    named = named || !parent;
  }
  return false;
}

// Why a link's target cannot be stored, or nullptr when it can; *stored gets
// it with backslashes.
const char* LinkTargetProblem(const std::string& storedName, const std::string& target,
                              std::string* stored) {
  if (!target.empty() && target[0] == '/') return "absolute";
  if (target.find('\\') != std::string::npos) return "a backslash in the target";
  if (HoldsControl(target)) return "a control character in the target";
  if (target.size() > size_t{ShortTextMax}) return "over 255 bytes";
  *stored = target;
  std::replace(stored->begin(), stored->end(), '/', '\\');
  if (!IsContainedLinkTarget(BytesOf(storedName), BytesOf(*stored)))
    return ClimbsAfterAName(*stored) ? "\"..\" after a name" : "outside the tree";
  return nullptr;
}

// The checks every stored name passes, whatever the entry; false with the
// message added to the errors.
bool CheckStoredName(const TreeEntry& entry, const std::string& path, std::string* name,
                     InputList* list) {
  if (HoldsControl(entry.relative)) {
    list->errors.push_back(path + ": a name holding a control character cannot be stored");
    return false;
  }
  if (!StoredNameOf(entry.relative, name)) {
    list->errors.push_back(path + ": a name holding a backslash cannot be stored");
    return false;
  }
  if (name->size() > size_t{StoredNameMaxLength}) {
    list->errors.push_back(path + ": stored name " + *name + " is " + std::to_string(name->size()) +
                           " bytes, the limit is " + std::to_string(StoredNameMaxLength));
    return false;
  }
  return true;
}

}  // namespace

bool ComesBefore(const InputFile& a, const InputFile& b) {
  return CompareRecordNames(BytesOf(a.storedName), a.attributes.kind == RecordKind::Directory,
                            BytesOf(b.storedName), b.attributes.kind == RecordKind::Directory) < 0;
}

bool CollectInputs(const std::string& root, const FileIdentity* output, InputList* list,
                   std::string* error) {
  std::vector<TreeEntry> entries;
  if (!WalkTree(root, &entries, error)) return false;
  for (const TreeEntry& entry : entries) {
    const std::string path = root + "/" + entry.relative;
    StoredAttributes attributes;
    if (entry.kind == EntryKind::Directory) {
      attributes.kind = RecordKind::Directory;
    } else if (entry.kind == EntryKind::SymbolicLink) {
      attributes.kind = RecordKind::Link;
    } else if (entry.kind != EntryKind::RegularFile) {
      list->skipped.push_back(path + ": " + SkipReason(entry.kind) + ", left out");
      continue;
    } else if (output && SameFile(*output, entry.identity)) {
      list->skipped.push_back(path + ": the installer being written, left out");
      continue;
    }
    std::string name;
    if (!CheckStoredName(entry, path, &name, list)) continue;
    if (attributes.kind == RecordKind::Link) {
      const char* problem = LinkTargetProblem(name, entry.linkTarget, &attributes.target);
      if (problem != nullptr) {
        list->skipped.push_back(path + ": symbolic link to " + entry.linkTarget + " (" + problem +
                                "), left out");
        continue;
      }
    } else {
      // A link's own permissions mean nothing on the host.
      attributes.hasMode = true;
      attributes.mode = entry.permissions;
    }
    if (entry.size >= StoredFileLimit) {
      list->errors.push_back(path + ": " + std::to_string(entry.size) + " bytes, the limit is " +
                             std::to_string(StoredFileLimit - 1) + " bytes (2 GiB - 1)");
      continue;
    }
    list->files.push_back({path, name, entry.size, attributes});
  }
  std::sort(list->files.begin(), list->files.end(), ComesBefore);
  return true;
}
