/*
 * Looks up the kernel's estimate of available memory and gives it in bytes.
 */
#include "platform/system_memory.h"

#include <fstream>
#include <string>

namespace vistrel {

std::optional<std::uint64_t> AvailableMemoryBytes() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kibibytes = 0;
    std::string unit;
    // A file that cannot be opened or a field that does not parse ends the loop.
    while (meminfo >> key >> kibibytes >> unit) {
        if (key == "MemAvailable:") return kibibytes * 1024;
    }
    return std::nullopt;
}

}  // namespace vistrel
