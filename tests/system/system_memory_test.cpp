/*
 * Checks how much memory is reported as available, by pointing AvailableMemoryBytes at a temporary
 * root instead of the real one. Each case lists file contents, the test body writes them under
 * proc and sys/fs/cgroup, and the result is compared in bytes. The expected figure is the smaller
 * of the machine's available memory and what the cgroup limits leave, or nothing when the
 * machine's figure is missing.
 */
#include "system/system_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vistrel {
namespace {

using testing::TempDir;
using testing::WriteFileBytes;

constexpr std::uint64_t kMiB = 1024 * 1024;

// A /proc and /sys of our own: the machine's MemAvailable, the process's cgroup line and the
// cgroup files under sys/fs/cgroup.
struct FakeRoot {
    // Text in KiB, as it goes into the file. Empty means that proc/meminfo is not written at all.
    std::string meminfo_available_kib;
    std::string own_cgroup_lines;
    std::map<std::string, std::string> cgroup_files;  // path under sys/fs/cgroup -> content
};

struct MemoryCase {
    const char* label;
    FakeRoot root;
    // Empty when no figure can be given, which differs from 0, the answer when the limit is used
    // up.
    std::optional<std::uint64_t> available;
};

// GoogleTest finds this by its name and prints the label in failures instead of the raw bytes of
// the case.
void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.label; }

class AvailableMemoryTest : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(AvailableMemoryTest, IsTheMachinesFigureWithinTheCgroupsLimit) {
    const MemoryCase& c = GetParam();
    TempDir dir;
    const std::filesystem::path root = dir.Path();
    std::filesystem::create_directories(root / "proc/self");
    if (!c.root.meminfo_available_kib.empty()) {
        // As the kernel writes it, with lines that have no unit around the one that counts.
        WriteFileBytes(root / "proc/meminfo",
                       "MemTotal:       16000000 kB\n"
                       "HugePages_Total:       0\n"
                       "MemFree:         1000000 kB\n"
                       "MemAvailable:   " +
                           c.root.meminfo_available_kib + " kB\n");
    }
    // Written even when the lines are empty; that case then has a file without any entry.
    WriteFileBytes(root / "proc/self/cgroup", c.root.own_cgroup_lines);
    for (const auto& [path, content] : c.root.cgroup_files) {
        const std::filesystem::path file = root / "sys/fs/cgroup" / path;
        std::filesystem::create_directories(file.parent_path());
        WriteFileBytes(file, content + "\n");
    }
    EXPECT_EQ(AvailableMemoryBytes(root.string()), c.available);
}

// The limit leaves 1073741824 - 314572800 = 759169024 bytes, or 724 MiB, which is below the
// machine's 8192 MiB and so is the answer.
const FakeRoot kLimited{"8388608",  // 8 GiB free on the machine
                        "0::/user.slice/app.scope\n",
                        {{"user.slice/app.scope/memory.max", "1073741824"},
                         {"user.slice/app.scope/memory.current", "314572800"}}};

// A parent's limit counts even when the process's own cgroup says max: 512 - 100 = 412 MiB. Use of
// 200 MiB under a limit of 100 MiB must give 0, not an unsigned wraparound. The case with only
// numbered hierarchies has no "0::" line, so its memory.max of 1 MiB must be ignored. The labels
// become test names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Roots, AvailableMemoryTest,
    ::testing::Values(
        MemoryCase{"no_cgroup_limit",
                   {"8388608",
                    "0::/user.slice/app.scope\n",
                    {{"user.slice/app.scope/memory.max", "max"},
                     {"user.slice/app.scope/memory.current", "314572800"}}},
                   8192 * kMiB},
        MemoryCase{"limit_of_its_own_cgroup", kLimited, 1024 * kMiB - 300 * kMiB},
        MemoryCase{"limit_above_the_machines_figure",
                   {"262144",  // 256 MiB
                    "0::/user.slice/app.scope\n",
                    {{"user.slice/app.scope/memory.max", "1073741824"},
                     {"user.slice/app.scope/memory.current", "0"}}},
                   256 * kMiB},
        MemoryCase{"limit_of_a_parent_cgroup",
                   {"8388608",
                    "0::/user.slice/app.scope\n",
                    {{"user.slice/memory.max", "536870912"},
                     {"user.slice/memory.current", "104857600"},
                     {"user.slice/app.scope/memory.max", "max"},
                     {"user.slice/app.scope/memory.current", "52428800"}}},
                   512 * kMiB - 100 * kMiB},
        MemoryCase{
            "used_beyond_the_limit",
            {"8388608",
             "0::/app.scope\n",
             {{"app.scope/memory.max", "104857600"}, {"app.scope/memory.current", "209715200"}}},
            0},
        MemoryCase{
            "container_at_its_cgroups_root",
            {"8388608", "0::/\n", {{"memory.max", "2147483648"}, {"memory.current", "1073741824"}}},
            1024 * kMiB},
        MemoryCase{"cgroup_v1_only",
                   {"8388608", "4:memory:/app\n1:cpu:/\n", {{"app/memory.max", "1048576"}}},
                   8192 * kMiB},
        MemoryCase{"no_cgroup_file", {"8388608", "", {}}, 8192 * kMiB},
        MemoryCase{"no_machine_figure", {"", "0::/app.scope\n", {}}, std::nullopt}),
    [](const ::testing::TestParamInfo<MemoryCase>& case_info) { return case_info.param.label; });

}  // namespace
}  // namespace vistrel
