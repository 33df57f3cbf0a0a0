#pragma once

// Peak resident memory of this process, for the benchmarks' "memory beyond the surface".

#include <cstdint>
#include <fstream>
#include <string>

namespace vistrel::bench {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"); 0 when it cannot be read.
inline std::int64_t StatusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1)) * 1024;
    }
    return 0;
}

// Measures how far the resident memory rises above its level at construction: the kernel's
// peak (VmHWM) is reset to the current size first ("5" into clear_refs).
class PeakMemory {
public:
    PeakMemory() {
        std::ofstream("/proc/self/clear_refs") << "5";
        start_ = StatusBytes("VmRSS");
    }
    std::int64_t RiseBytes() const { return StatusBytes("VmHWM") - start_; }

private:
    std::int64_t start_ = 0;
};

}  // namespace vistrel::bench
