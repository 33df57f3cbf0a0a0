#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vistrel {

// Memory this process can still have without swapping: the machine's MemAvailable, and no more
// than a cgroup (v2) memory limit leaves, where the process's cgroup or one above it has one
// (memory.max less memory.current). Empty when the machine's figure is unknown. `root` is the
// folder that holds proc/ and sys/, "/" but in tests.
std::optional<std::uint64_t> AvailableMemoryBytes(const std::string& root = "/");

}  // namespace vistrel
