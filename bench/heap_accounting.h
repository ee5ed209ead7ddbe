#pragma once
// The benchmark's own account of heap memory: every operator new and delete
// of the process goes through it, so the peak of what the program held
// during a call can be read around that call. Memory the C libraries take
// with malloc (gumbo's trees, stdio buffers) is not counted.

#include <cstddef>

namespace bench {

std::size_t HeapInUse();
// The most held since the last ResetHeapPeak().
std::size_t HeapPeak();
void ResetHeapPeak();

}  // namespace bench
