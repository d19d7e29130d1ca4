// The packer's encoder for the chunk stream format that DecompressChunk reads.
#pragma once

#include <cstdint>

#include "payload/format.h"

// Encodes one chunk: a PreambleLength-byte preamble of the encoder's choosing
// followed by `length` (at most ChunkDataMax) data bytes, with an exact
// optimal parse. Returns the stream length, 1 to ChunkBufferSize; the bias is
// not applied. DecompressChunk of the result gives the preamble, then data.
uint16_t CompressChunk(const uint8_t* data, uint16_t length, uint8_t (&stream)[ChunkBufferSize]);
