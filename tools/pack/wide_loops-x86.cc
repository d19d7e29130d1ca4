// The parse's vector loops for AVX2; the rest of the packer keeps the
// baseline x86-64 instructions, so it runs on any x86-64 processor.
#include "pack/backward_pass.h"
#include "pack/near_matches.h"
#include "pack/wide_loops.h"

bool CanRunWideLoops() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

[[gnu::target("avx2")]] void BackwardPassWide(ParseScratch& s, int n) {
  BackwardPassBody(s, n);
}

[[gnu::target("avx2")]] void FindCopiesWide(ParseScratch& s, int n) {
  FindCopiesBody(s, n);
}
