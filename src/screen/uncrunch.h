// Crunched screen images: a run-length form of text-screen cells. Bytes 32 to
// 255 are characters; 0 to 31 are codes (colours, row change, runs, blink).
#pragma once

#include <cstdint>

// Decodes `length` image bytes into cells from `destination` (160 bytes a
// row). Never reads beyond `length`: a run whose operands are cut off by the
// end of the image is dropped. The destination must hold every cell the image
// reaches; cells the image passes over keep their content.
void Uncrunch(const uint8_t* source, uint8_t* destination, uint16_t length);
