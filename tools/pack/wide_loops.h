// The parse's two vector loops compiled for wider vectors than the build's
// baseline, where the processor has them: AVX2 on x86-64
// (wide_loops-x86.cc). Another processor gets a file of its own beside it,
// one whose CanRunWideLoops gives false, leaving the loops to the portable
// builds in optimal_parse.cc and near_matches.cc.
#pragma once

#include "pack/optimal_parse.h"

// Asked of the processor once per process.
bool CanRunWideLoops();
// BackwardPass and FindCopies built for the wide vectors; only where
// CanRunWideLoops.
void BackwardPassWide(ParseScratch& s, int n);
void FindCopiesWide(ParseScratch& s, int n);
