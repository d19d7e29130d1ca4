/*
 * Builds three files' paths and contents in memory, one of at least 40000 bytes.
 */
#include "support/sample_tree.h"

std::vector<StoredFile> SampleFiles() {
  std::string big;
  for (int i = 0; big.size() < 40000; ++i) big += "line " + std::to_string(i * 7919 % 1000) + "\n";
  return {
      {"README.TXT", std::string(100, 'r')}, {"SUB/DATA.BIN", big}, {"SUB/DEEP/X.TXT", "hello"}};
}
