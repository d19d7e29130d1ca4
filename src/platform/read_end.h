// A file's read end (DosFile::readEnd) as every host's file code honours
// it: reads and sizes are cut there, whatever the host reads ahead.
#pragma once

#include <cstdint>

#include "platform/files.h"

// Of count records asked for at byte position, those that end by readEnd.
uint16_t RecordsBeforeReadEnd(const DosFile& file, uint64_t position, uint16_t count);
// The host's size of the file in bytes, cut to readEnd.
uint64_t SizeBeforeReadEnd(const DosFile& file, uint64_t hostSize);
