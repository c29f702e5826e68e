#pragma once

// Hands freed memory back to the system. Captures, closed pins and
// thumbnails free tens of megabytes in pieces the allocator keeps for
// itself otherwise; the PNG encoder's buffers kept for the next image go
// with them.
namespace MemoryRelease {

// Once, on the next turn of the event loop, however often it is asked.
void soon();

} // namespace MemoryRelease
