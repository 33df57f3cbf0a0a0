#pragma once

// Memory that a call holds beyond what existed before it, for the benchmarks' "peak memory
// beyond the surface". Two measures:
// - heap: every malloc, calloc, realloc and aligned allocation of the program (ours, the
//   standard library's, libpng's, zlib's, libjpeg's) is counted here, so the peak of bytes in
//   use during a call is exact;
// - resident: how far the process's resident size (VmHWM) rises, which also sees memory that
//   does not come from malloc.
// Defines the allocation functions: include this in exactly one file of a program.

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace vistrel::bench {

inline std::atomic<std::int64_t> heap_in_use{0};
inline std::atomic<std::int64_t> heap_peak{0};

inline void* Counted(void* pointer) {
    if (pointer != nullptr) {
        const auto now =
            heap_in_use.fetch_add(static_cast<std::int64_t>(malloc_usable_size(pointer))) +
            static_cast<std::int64_t>(malloc_usable_size(pointer));
        std::int64_t peak = heap_peak.load();
        while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
        }
    }
    return pointer;
}

inline void Uncount(void* pointer) {
    if (pointer != nullptr)
        heap_in_use.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(pointer)));
}

}  // namespace vistrel::bench

extern "C" {
void* malloc(std::size_t size) { return vistrel::bench::Counted(__libc_malloc(size)); }
void* calloc(std::size_t count, std::size_t size) {
    return vistrel::bench::Counted(__libc_calloc(count, size));
}
void* realloc(void* pointer, std::size_t size) {
    vistrel::bench::Uncount(pointer);
    void* moved = __libc_realloc(pointer, size);
    // A failed realloc leaves the old block in place.
    return vistrel::bench::Counted(moved != nullptr || size == 0 ? moved : pointer);
}
void free(void* pointer) {
    vistrel::bench::Uncount(pointer);
    __libc_free(pointer);
}
void* memalign(std::size_t alignment, std::size_t size) {
    return vistrel::bench::Counted(__libc_memalign(alignment, size));
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return vistrel::bench::Counted(__libc_memalign(alignment, size));
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr) return 12;  // ENOMEM
    *out = vistrel::bench::Counted(pointer);
    return 0;
}
}

namespace vistrel::bench {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"); 0 when it cannot be read.
inline std::int64_t StatusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stoll(line.substr(field.size() + 1)) * 1024;
    }
    return 0;
}

// The peaks of one stretch of work, measured from the construction of the probe.
class PeakMemory {
public:
    PeakMemory() {
        heap_start_ = heap_in_use.load();
        heap_peak.store(heap_start_);
        // Free heap pages go back to the system, so that reused pages cannot hide a new
        // buffer; then the kernel's peak is reset to the current size ("5" into clear_refs).
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        resident_start_ = StatusBytes("VmRSS");
    }
    std::int64_t HeapRiseBytes() const { return heap_peak.load() - heap_start_; }
    std::int64_t ResidentRiseBytes() const { return StatusBytes("VmHWM") - resident_start_; }

private:
    std::int64_t heap_start_ = 0;
    std::int64_t resident_start_ = 0;
};

}  // namespace vistrel::bench
