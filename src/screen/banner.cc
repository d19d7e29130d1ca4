#include "screen/banner.h"

// Title "Orvane Tessik Softworks" (23 columns, 29 to 51) with a 25-cell
// underline (28 to 52) and "Product Installer" (32 to 48), all centred on
// column 40; then the web address line on row 5. The .example domain is
// reserved, so the address can never lead anywhere real.
// Unsized, so a byte count that differs from BannerImageLength fails to compile.
// clang-format off
const uint8_t BannerImage[] = {
    14, 16, 25, 27,                                   // yellow on black, 28 blanks
    9, 'O', 'r', 'v', 'a', 'n', 'e', ' ',             // light blue
    10, 'T', 'e', 's', 's', 'i', 'k', ' ',            // light green
    12, 'S', 'o', 'f', 't', 'w', 'o', 'r', 'k', 's',  // light red
    24, 25, 26,                                       // row 2: 27 blanks
    11, 26, 24, 223,                                  // 25 upper half blocks
    24, 25, 30,                                       // row 3: 31 blanks
    14, 'P', 'r', 'o', 'd', 'u', 'c', 't', ' ',
        'I', 'n', 's', 't', 'a', 'l', 'l', 'e', 'r',
    24, 24, ' ', ' ',                                 // row 5
    15, 'P', 'l', 'e', 'a', 's', 'e', ' ', 'V', 'i', 's', 'i', 't', ':', ' ', ' ',
    13, 'h', 't', 't', 'p', ':', '/', '/', 'w', 'w', 'w', '.',
        'o', 'r', 'v', 'a', 'n', 'e', '-', 't', 'e', 's', 's', 'i', 'k', '.',
        'e', 'x', 'a', 'm', 'p', 'l', 'e', ' ',
    15, 'f', 'o', 'r', ' ', 'u', 'p', 'd', 'a', 't', 'e', 's', ' ', 'a', 'n', 'd', ' ',
        'p', 'r', 'o', 'd', 'u', 'c', 't', ' ', 'n', 'e', 'w', 's',
    24, 24,                                           // to row 7, nothing more
};
// clang-format on
