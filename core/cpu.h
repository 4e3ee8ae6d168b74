// The SM83 interpreter.
#pragma once

#include <cstdint>

namespace kstx {

// Called where a chunk of a run ends, with the clocks the chunk executed: returns the
// next chunk's request, or 0 to end the run there.
using ChunkEnd = int (*)(int done);

// Runs at least `clocks` clocks (below 32768) of instructions in slices and returns
// the clocks executed; returns the request at once while Running is clear. With
// `chunkEnd`, the run goes on in chunks, each asked for by `chunkEnd`, with the
// processor's registers kept where they are between them; the return is the clocks
// of the last chunk, which a stop may end early.
int RunCore(int clocks, ChunkEnd chunkEnd = nullptr);

}  // namespace kstx
