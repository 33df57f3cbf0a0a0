// SaveAsImage to BMP beside a plain write of the same number of bytes to the same folder and
// beside the same blocks converted and written one after the other (as SaveAsImage did before
// its writes overlapped the conversion), for 1200 x 16,000 and 1200 x 100,000 drawings: time,
// MB/s, the ratios to the plain write (x_plain) and to the one-after-the-other writer
// (x_sequential), and the peak memory beyond the drawing. All three run in every iteration,
// taking turns to go first, so that all meet the same state of the machine's page cache and
// disk.
//
//   build/bench/bench_imagewriter [--benchmark_filter=...]
//
// The folder is under /tmp, or under the folder named by VISTREL_BENCH_DIR.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/surface.h"
#include "imagewriter/save_as_image.h"
#include "memory_probe.h"
#include "system/atomic_file.h"

namespace vistrel::bench {
namespace {

// Something like a page: rows of varying colours, so no byte pattern is special.
Surface MakeDrawing(int width, int height) {
    Surface surface(width, height);
    for (int y = 0; y < height; ++y) {
        auto* row = surface.Row(y);
        for (int x = 0; x < width; ++x) {
            row[4 * x + 0] = static_cast<std::uint8_t>(x + y);
            row[4 * x + 1] = static_cast<std::uint8_t>(x * 3);
            row[4 * x + 2] = static_cast<std::uint8_t>(y * 7);
            row[4 * x + 3] = 255;
        }
    }
    return surface;
}

// The same bytes as the BMP written the plainest way: one file, opened, written from memory in
// large pieces, closed.
bool PlainWrite(const std::string& path, std::int64_t bytes, const std::uint8_t* block,
                std::size_t block_bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    while (bytes > 0 && ok) {
        const auto piece = static_cast<std::size_t>(std::min<std::int64_t>(bytes, block_bytes));
        ok = ::write(fd, block, piece) == static_cast<ssize_t>(piece);
        bytes -= static_cast<std::int64_t>(piece);
    }
    return ::close(fd) == 0 && ok;
}

// The BMP as SaveAsImage wrote it before: each 4 MiB block of rows converted, then written,
// then the next converted. The header's bytes do not matter to the timing and are zeros.
void SequentialBmp(const std::string& path, const Surface& surface, int width, int height) {
    const std::int64_t stride = Bgr24Stride(width);
    const int rows_per_block =
        static_cast<int>(std::clamp<std::int64_t>(4 * 1024 * 1024 / stride, 1, height));
    auto block = std::make_unique_for_overwrite<std::uint8_t[]>(
        static_cast<std::size_t>(stride * rows_per_block));
    AtomicFile file(path);
    const std::uint8_t header[54] = {};
    file.Write(header, sizeof header);
    for (int first = 0; first < height; first += rows_per_block) {
        const int rows = std::min(rows_per_block, height - first);
        ReadBottomUpBgr24(surface, width, height, first, rows, block.get());
        file.Write(block.get(), static_cast<std::size_t>(stride * rows));
    }
    file.Commit();
}

double SecondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace
}  // namespace vistrel::bench

int main(int argc, char** argv) {
    using namespace vistrel;
    using namespace vistrel::bench;
    benchmark::Initialize(&argc, argv);

    const char* base = std::getenv("VISTREL_BENCH_DIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/vistrel-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    const std::filesystem::path folder = pattern;

    constexpr std::size_t kPlainBlock = 4 * 1024 * 1024;
    auto plain_block = std::make_unique<std::uint8_t[]>(kPlainBlock);
    std::fill_n(plain_block.get(), kPlainBlock, std::uint8_t{0x5A});

    std::deque<Surface> drawings;
    for (int height : {16000, 100000}) {
        const Surface& drawing = drawings.emplace_back(MakeDrawing(1200, height));
        const std::int64_t file_bytes = 54 + Bgr24Stride(1200) * height;
        const int iterations = height > 50000 ? 4 : 6;
        // A new name (the usual case: the naming rule picks a free one), or the file of the
        // previous iteration replaced.
        for (bool replacing : {false, true}) {
            const std::string name = "SaveAsImageBmp/1200x" + std::to_string(height) +
                                     (replacing ? "/replacing" : "/new");
            const std::string bmp = (folder / ("page" + std::to_string(height) + ".bmp")).string();
            const std::string raw = (folder / ("plain" + std::to_string(height) + ".bin")).string();

            benchmark::RegisterBenchmark(
                name.c_str(),
                [=, &drawing, &plain_block](benchmark::State& st) {
                    // Each write starts from a quiet disk: no earlier data still waiting to go out,
                    // and, for a new name, no file at the path.
                    auto prepare = [replacing](const std::string& path) {
                        if (!replacing) std::filesystem::remove(path);
                        ::sync();
                    };
                    double ours = 0, plain = 0, sequential = 0;
                    std::int64_t heap = 0, resident = 0;
                    int first_writer = 0;
                    for (auto _ : st) {
                        double ours_now = 0;
                        // All three writes in every iteration, each going first in turn, so that
                        // all meet the same state of the machine.
                        for (int turn = 0; turn < 3; ++turn) {
                            const int who = (turn + first_writer) % 3;
                            if (who == 1) {
                                const std::string old_bmp = bmp + ".sequential";
                                prepare(old_bmp);
                                sequential += SecondsOf([&] {
                                    SequentialBmp(old_bmp, drawing, 1200, drawing.Height());
                                });
                            } else if (who == 0) {
                                prepare(raw);
                                PeakMemory probe;
                                bool ok = true;
                                plain += SecondsOf([&] {
                                    ok =
                                        PlainWrite(raw, file_bytes, plain_block.get(), kPlainBlock);
                                });
                                if (!ok) st.SkipWithError("plain write failed");
                            } else {
                                prepare(bmp);
                                PeakMemory probe;
                                ours_now = SecondsOf([&] {
                                    SaveAsImage(PictureFormat::kBmp, bmp, drawing, 1200,
                                                drawing.Height(), 80);
                                });
                                heap = std::max(heap, probe.HeapRiseBytes());
                                resident = std::max(resident, probe.ResidentRiseBytes());
                            }
                        }
                        first_writer = (first_writer + 1) % 3;
                        ours += ours_now;
                        st.SetIterationTime(ours_now);
                    }
                    if (static_cast<std::int64_t>(std::filesystem::file_size(bmp)) != file_bytes) {
                        st.SkipWithError("wrong file size");
                    }
                    const auto n = static_cast<double>(st.iterations());
                    st.SetBytesProcessed(file_bytes * st.iterations());
                    st.counters["file_MB"] = static_cast<double>(file_bytes) / 1e6;
                    st.counters["plain_ms"] = plain / n * 1e3;
                    st.counters["plain_MB/s"] = static_cast<double>(file_bytes) * n / plain / 1e6;
                    st.counters["x_plain"] = ours / plain;
                    st.counters["sequential_ms"] = sequential / n * 1e3;
                    st.counters["x_sequential"] = ours / sequential;
                    st.counters["heap_peak_MB"] = static_cast<double>(heap) / 1e6;
                    st.counters["rss_rise_MB"] = static_cast<double>(resident) / 1e6;
                })
                ->Iterations(iterations)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime();
        }
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
