// Work spread over a few threads that all see the calling thread's portable environment.
#pragma once

#include <cstddef>
#include <functional>

namespace zeph {

// Runs work(i) once for every i below count, the calling thread among the workers, and returns
// when all are done. Each i must touch only its own results. A fault in any call is rethrown here
// after the others have stopped.
void parallel_for(std::size_t count, const std::function<void(std::size_t)>& work);

// At most this many threads from now on (at least one); returns the limit it replaces. Tests
// compare the results with those of one thread.
std::size_t limit_parallel_threads(std::size_t most);

}  // namespace zeph
