#include "system/system_memory.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace vistrel {

namespace {

// A file holding one number, as cgroup files do; empty when missing, unreadable or "max".
std::optional<std::uint64_t> ReadNumber(const std::string& path) {
    std::ifstream file(path);
    std::uint64_t value = 0;
    if (!(file >> value)) return std::nullopt;
    return value;
}

// The process's cgroup in the unified (v2) hierarchy, as "/a/b"; empty when it has none.
std::string OwnCgroup(const std::string& root) {
    std::ifstream cgroups(root + "proc/self/cgroup");
    std::string line;
    while (std::getline(cgroups, line)) {
        // v2's line is "0::<path>"; v1 controllers have a name between the colons.
        if (line.rfind("0::", 0) == 0) return line.substr(3);
    }
    return {};
}

// What the tightest memory limit on the way from the process's cgroup to the top leaves.
std::optional<std::uint64_t> CgroupRoom(const std::string& root) {
    std::string cgroup = OwnCgroup(root);
    if (cgroup.empty() || cgroup.front() != '/') return std::nullopt;
    const std::string hierarchy = root + "sys/fs/cgroup";
    std::optional<std::uint64_t> room;
    while (true) {
        if (cgroup.size() > 1 && cgroup.back() == '/') cgroup.pop_back();
        const std::string folder = hierarchy + (cgroup == "/" ? "" : cgroup);
        const auto limit = ReadNumber(folder + "/memory.max");
        const auto used = ReadNumber(folder + "/memory.current");
        if (limit && used) {
            const std::uint64_t left = *limit > *used ? *limit - *used : 0;
            room = room ? std::min(*room, left) : left;
        }
        if (cgroup == "/") break;
        const auto slash = cgroup.rfind('/');
        cgroup = slash == 0 ? "/" : cgroup.substr(0, slash);
    }
    return room;
}

}  // namespace

std::optional<std::uint64_t> AvailableMemoryBytes(const std::string& root_folder) {
    const std::string root =
        root_folder.empty() || root_folder.back() == '/' ? root_folder : root_folder + "/";
    std::optional<std::uint64_t> machine;
    std::ifstream meminfo(root + "proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        constexpr std::string_view kKey = "MemAvailable:";
        if (line.rfind(kKey, 0) != 0) continue;
        std::istringstream figure(line.substr(kKey.size()));
        std::uint64_t kibibytes = 0;
        if (figure >> kibibytes) machine = kibibytes * 1024;
        break;
    }
    if (!machine) return std::nullopt;
    const auto cgroup = CgroupRoom(root);
    return cgroup ? std::min(*machine, *cgroup) : *machine;
}

}  // namespace vistrel
