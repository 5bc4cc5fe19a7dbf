// The allocator's free memory. The C library keeps blocks a program has
// freed for reuse; after a large picture has come and gone that can be tens
// of megabytes of the program's resident memory that nothing uses.
#pragma once

namespace platform {

// Hands the pages of freed memory back to the system. Safe on any thread;
// costs about as much as touching those pages again later.
void ReleaseFreeMemory();

}  // namespace platform
