// The banner of the destination screen, as a crunched image: the maker's
// title, its underline, "Product Installer" and the web address line, on rows
// 1, 2, 3 and 5.
#pragma once

#include <cstdint>

constexpr uint16_t BannerImageLength = 143;
extern const uint8_t BannerImage[BannerImageLength];
