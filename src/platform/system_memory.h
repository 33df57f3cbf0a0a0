#pragma once

#include <cstdint>
#include <optional>

namespace vistrel {

// Memory this machine can still give without swapping (MemAvailable); empty when unknown.
std::optional<std::uint64_t> AvailableMemoryBytes();

}  // namespace vistrel
