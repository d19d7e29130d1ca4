// Where the payload starts: the stub's own file size. The build writes the
// final size into the stamp after linking and stripping (tools/stamp), so the
// value always matches the file it is in. The stamp's layout is in
// payload/payload_stamp.h.
#pragma once

#include <cstdint>

uint32_t PayloadOffset();
