// The product's name as the title block gives it, descrambled at start-up and
// shown by the destination screen.
#pragma once

#include "text/short_text.h"

extern ShortText ProductTitle;
