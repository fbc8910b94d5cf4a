#pragma once
// Heap bytes in use and their peak, counted by the replaced global operator new of the benchmark
// program (HeapPeak.cpp), so a benchmark can show that a transfer's memory does not grow with the
// size of the file.

#include <cstddef>

namespace plyrbench {

// Forgets the peak: from now on it counts from the bytes in use.
void resetHeapPeak();
// The most bytes in use at once since the last reset, minus those in use at the reset.
std::size_t heapPeakAboveReset();

}  // namespace plyrbench
