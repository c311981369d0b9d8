#pragma once

namespace base
{

// Sets the GNU C library's allocator for a program that crawls: freed memory is kept for
// reuse up to 32 MiB before any goes back to the system, and only blocks of 4 MiB or more
// are mapped on their own. A crawl allocates and frees the buffers of every page on two
// threads; under the allocator's own sliding limits, a crawl over HTTPS took a third
// longer. Call it at the start of main(), before any thread starts.
void tuneAllocator();

} // namespace base
