/*
 * Picks the wide build of the near search when CanRunWideLoops() allows it, otherwise the body
 * compiled here.
 */
#include "pack/near_matches.h"

#include "pack/wide_loops.h"

void FindCopies(ParseScratch& s, int n) {
  if (CanRunWideLoops())
    FindCopiesWide(s, n);
  else
    FindCopiesBody(s, n);
}
