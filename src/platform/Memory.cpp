#include "platform/Memory.h"

#include <cstdlib>  // defines __GLIBC__ with the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void ReleaseFreeMemory() {
#if defined(__GLIBC__)
  // Every arena, not only the top of the main heap: the picture worker's
  // blocks live in an arena of their own.
  malloc_trim(0);
#endif
  // The Windows heap gives blocks of picture size their own virtual memory
  // and returns it when they are freed: nothing is kept there.
}

}  // namespace platform
