/*
 * Gives tests a unique directory and the means to fill, read and list it. TempDirTest wraps
 * MakeTempDir and RemoveTempDir around each test, and PathOf names paths inside its directory. The
 * directory walks take an error_code instead of throwing, so a listing that cannot go on ends with
 * the entries found so far.
 */
#include "temp_dir.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

TempDir MakeTempDir(const std::string& tag) {
  std::string pattern = "/tmp/zerith-" + tag + "-XXXXXX";
  TempDir dir;
  // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards.
  if (mkdtemp(pattern.data()) != nullptr) dir.path = pattern;
  return dir;
}

void RemoveTempDir(TempDir& dir) {
  if (dir.path.empty()) return;
  std::error_code error;
  // A test may leave read-only directories behind; make them writable so the
  // removal can empty them.
  for (auto it = fs::recursive_directory_iterator(dir.path, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // is_directory follows links, so without the second check the permissions of a link's target,
    // perhaps outside this tree, would be changed.
    if (it->is_directory(error) && !it->is_symlink(error)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
  }
  // The walk visits only what lies below the directory, not the directory itself.
  fs::permissions(dir.path, fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(dir.path, error);
  dir.path.clear();
}

void TempDirTest::SetUp() {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string tag = info != nullptr ? info->name() : "test";
  // The mask keeps the value from being negative, which isalnum does not allow.
  std::replace_if(
      tag.begin(), tag.end(), [](char c) { return !std::isalnum(c & 0xFF); }, '-');
  // Short, and only characters the installer's line editor accepts, so that
  // end-to-end tests can type the path into a 60-character field.
  temp = MakeTempDir(tag.substr(0, 16));
  ASSERT_FALSE(temp.path.empty()) << "cannot make a temporary directory";
}

void TempDirTest::TearDown() {
  // Also runs after a failed SetUp, when the empty path makes the removal do nothing.
  RemoveTempDir(temp);
}

std::string TempDirTest::PathOf(const std::string& relative) const {
  return temp.path + "/" + relative;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::error_code error;
  fs::path parent = fs::path(path).parent_path();
  // The error is not looked at, because a missing parent makes the open fail and the result false.
  if (!parent.empty()) fs::create_directories(parent, error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only then still counts in the check below.
  out.close();
  return !out.fail();
}

bool ReadWholeFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string ReadWholeFile(const std::string& path) {
  std::string bytes;
  // Drops what was read before a failure, so that no partial content is returned.
  if (!ReadWholeFile(path, &bytes)) bytes.clear();
  return bytes;
}

std::vector<std::string> ListTree(const std::string& root) {
  std::vector<std::string> entries;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // Lexically: fs::relative would resolve a link to what it points at.
    std::string relative = it->path().lexically_relative(root).generic_string();
    if (it->is_directory(error) && !it->is_symlink(error)) relative += "/";
    entries.push_back(relative);
  }
  // Directory order is unspecified; sorting makes listings comparable.
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::string DosPath(const std::string& hostPath) {
  std::string dos = "C:";
  // For example, /tmp/a becomes C:\tmp\a here.
  for (char c : hostPath) dos += c == '/' ? '\\' : c;
  return dos;
}

std::vector<std::string> ListTreeWithModes(const std::string& root) {
  std::vector<std::pair<std::string, std::string>> entries;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string relative = it->path().lexically_relative(root).generic_string();
    struct stat info;
    // lstat describes a link itself, where stat would describe its target.
    if (lstat(it->path().c_str(), &info) != 0) continue;
    const char type = S_ISDIR(info.st_mode)   ? 'd'
                      : S_ISLNK(info.st_mode) ? 'l'
                      : S_ISREG(info.st_mode) ? 'f'
                                              : '?';
    // 07777 is at most four octal digits, so they fit with the final zero.
    char mode[8];
    std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(info.st_mode & 07777));
    std::string line = std::string(mode) + " " + type + " " + relative;
    if (type == 'l') line += " -> " + fs::read_symlink(it->path(), error).string();
    entries.emplace_back(relative, line);
  }
  // Pairs sort by path first; sorting the finished lines would order them by mode.
  std::sort(entries.begin(), entries.end());
  std::vector<std::string> lines;
  for (const auto& entry : entries) lines.push_back(entry.second);
  return lines;
}
