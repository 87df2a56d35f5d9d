#pragma once

#include <string>
#include <thread>

namespace corvana::platform {

// Shows the name in debuggers and process lists. Linux keeps its first 15 bytes.
void SetThreadName(std::thread& thread, const std::string& name);

// Dispatches a few of the application-defined window messages that wait for the calling thread, so
// that a worker which sends one there can finish. Linux threads have no such queue.
void PumpUserMessages();

}  // namespace corvana::platform
