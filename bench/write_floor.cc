// Helper of bench/extract-bench.sh: what the file system alone costs. Reads
// every file of a tree into memory first, then times writing them all into
// a fresh destination with the fewest system calls a file can take (a
// create, one write, a close; each directory made once), on one thread or
// several. No extraction can be faster than this on one thread; the
// figure on several shows what the file system would give to more.
//
//   zerith-write-floor <tree> <destination> [threads]   prints seconds
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TreeFile {
  std::string path;  // below the destination
  std::string bytes;
};

struct Tree {
  std::vector<std::string> directories;  // parents before children
  std::vector<TreeFile> files;
};

Tree ReadTree(const fs::path& root) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // A link is no file to write (and relative() would name its target).
    if (entry.is_symlink()) continue;
    const std::string relative = fs::relative(entry.path(), root).string();
    if (entry.is_directory()) {
      tree.directories.push_back(relative);
    } else if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      tree.files.push_back({relative, std::string(std::istreambuf_iterator<char>(in), {})});
    }
  }
  return tree;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool whole = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return close(fd) == 0 && whole;
}

// Files i, i + step, i + 2 step...
bool WriteShare(const Tree& tree, const std::string& destination, size_t first, size_t step) {
  for (size_t i = first; i < tree.files.size(); i += step) {
    if (!WriteFile(destination + "/" + tree.files[i].path, tree.files[i].bytes)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: zerith-write-floor <tree> <destination> [threads]\n");
    return 2;
  }
  const Tree tree = ReadTree(argv[1]);
  const std::string destination = argv[2];
  const size_t threads = argc > 3 ? std::stoul(argv[3]) : 1;
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& directory : tree.directories) {
    mkdir((destination + "/" + directory).c_str(), 0777);
  }
  std::vector<std::thread> workers;
  std::vector<char> ok(threads, 0);
  for (size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] { ok[t] = WriteShare(tree, destination, t, threads); });
  }
  for (std::thread& worker : workers) worker.join();
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  for (size_t t = 0; t < threads; ++t) {
    if (!ok[t]) {
      std::fprintf(stderr, "zerith-write-floor: a file could not be written\n");
      return 1;
    }
  }
  std::printf("%.3f\n", seconds.count());
  return 0;
}
