// libstdc++'s headers are configured for glibc and ask for its version with
// __GLIBC_PREREQ before they use a newer interface. musl is a current C
// library that offers those interfaces, so every such test passes.
#include_next <features.h>

#ifndef __GLIBC_PREREQ
#define __GLIBC_PREREQ(major, minor) 1
#endif
