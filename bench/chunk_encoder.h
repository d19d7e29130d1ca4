// The encoder whose streams the benchmark decodes; CMake links the packer's
// when it is built and the local greedy one otherwise.
#pragma once

#include <cstdint>

#include "payload/format.h"

uint16_t BenchCompressChunk(const uint8_t* data, uint16_t length,
                            uint8_t (&stream)[ChunkBufferSize]);
const char* BenchEncoderName();
