// The installer writer's batches: the same installer for any batch size and
// thread count, and files that change while they are packed.
#include "pack/installer_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pack/installer_reader.h"
#include "pack/stub.h"
#include "payload/format.h"
#include "support/temp_dir.h"

namespace {

class InstallerWriter : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    std::string error;
    ASSERT_TRUE(LoadStub(ZERITH_STUB_PATH, &stub, &error)) << error;
  }
  // Files of every kind of chunk boundary, one empty file between them.
  void MakeTree() {
    const size_t sizes[] = {0,   1, ChunkDataMax,    ChunkDataMax + 1, 3 * ChunkDataMax + 7,
                            100, 0, 5 * ChunkDataMax};
    uint32_t state = 1;
    for (size_t i = 0; i < std::size(sizes); ++i) {
      std::string bytes(sizes[i], 0);
      for (char& c : bytes) {
        state = state * 1103515245 + 12345;
        c = static_cast<char>("abcdefgh"[(state >> 16) & 7] + (i & 1) * ((state >> 24) & 3));
      }
      ASSERT_TRUE(WriteWholeFile(PathOf("tree/F" + std::to_string(i)), bytes));
    }
  }
  std::vector<InputFile> Inputs() {
    InputList list;
    std::string error;
    EXPECT_TRUE(CollectInputs(PathOf("tree"), nullptr, &list, &error)) << error;
    return list.files;
  }
  bool Write(const std::vector<InputFile>& files, size_t batchChunks, int threads,
             const std::string& output, std::string* error) {
    PackOptions options;
    options.title = "Batches";
    options.threads = threads;
    options.batchChunks = batchChunks;
    PackSummary summary;
    return WriteInstaller(stub, files, options, PathOf(output), &summary, error);
  }

  std::vector<uint8_t> stub;
};

TEST_F(InstallerWriter, SameInstallerForAnyBatchSizeAndThreadCount) {
  MakeTree();
  const std::vector<InputFile> files = Inputs();
  std::string error;
  ASSERT_TRUE(Write(files, BatchChunks, 1, "whole.run", &error)) << error;
  const std::string whole = ReadWholeFile(PathOf("whole.run"));
  const struct {
    size_t batchChunks;
    int threads;
  } cases[] = {{1, 1}, {1, 3}, {2, 2}, {3, 1}, {4, 4}, {5, 2}, {6, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.batchChunks) + " chunks, " + std::to_string(c.threads) +
                 " threads");
    ASSERT_TRUE(Write(files, c.batchChunks, c.threads, "x.run", &error)) << error;
    EXPECT_TRUE(whole == ReadWholeFile(PathOf("x.run")));
  }
  std::FILE* out = std::tmpfile();
  ASSERT_NE(nullptr, out);
  EXPECT_TRUE(VerifyInstaller(PathOf("whole.run"), out, &error)) << error;
  std::fclose(out);
}

TEST_F(InstallerWriter, RefusesAFileThatChangedSizeSinceItWasListed) {
  const struct {
    const char* name;
    size_t listed;
    size_t now;
    size_t batchChunks;
  } cases[] = {
      {"grown, one batch", 100, 101, 4},
      {"shrunk, one batch", 100, 99, 4},
      {"emptied", 100, 0, 4},
      {"grown from empty", 0, 1, 4},
      {"grown, over batches", 3 * ChunkDataMax, 3 * ChunkDataMax + 1, 1},
      {"shrunk, over batches", 3 * ChunkDataMax, 2 * ChunkDataMax, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteWholeFile(PathOf("tree/A.TXT"), "before"));
    ASSERT_TRUE(WriteWholeFile(PathOf("tree/B.TXT"), std::string(c.listed, 'b')));
    const std::vector<InputFile> files = Inputs();
    ASSERT_TRUE(WriteWholeFile(PathOf("tree/B.TXT"), std::string(c.now, 'c')));
    std::string error;
    EXPECT_FALSE(Write(files, c.batchChunks, 2, "x.run", &error));
    EXPECT_EQ(PathOf("tree/B.TXT") + ": changed while it was being packed", error);
    EXPECT_FALSE(std::filesystem::exists(PathOf("x.run")));
  }
  EXPECT_EQ((std::vector<std::string>{"tree/", "tree/A.TXT", "tree/B.TXT"}), ListTree(temp.path));
}

}  // namespace
