// JPEG and PNG encoding of engine-drawn text-heavy pages, three ways in one run: our PNG,
// libpng at its default settings, our JPEG at quality 80. Reports time, MB/s of raw 24-bit
// pixels, file size and the peak memory beyond the picture.
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/bench_encoders [--sweep]
//
// --sweep adds the settings that were measured to choose our encoders' defaults.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/picture_format.h"
#include "engine_page.h"
#include "memory_probe.h"
#include "platform/jpeg_encoder.h"
#include "platform/png_encoder.h"

namespace vistrel::bench {
namespace {

// libpng with nothing chosen: zlib level 6, and libpng's own choice of filter for every row
// (with zlib's Z_FILTERED strategy, which libpng picks when rows are filtered).
bool SaveWithLibpngDefaults(const Surface& source, int width, int height, const std::string& path) {
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < height; ++y) png_write_row(png, source.Row(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

void Encode(benchmark::State& state, const std::string& path, int width, int height,
            const std::function<bool()>& encode) {
    std::int64_t heap = 0, resident = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(path);
        PeakMemory probe;
        state.ResumeTiming();
        if (!encode()) {
            state.SkipWithError("encoding failed");
            return;
        }
        state.PauseTiming();
        heap = std::max(heap, probe.HeapRiseBytes());
        resident = std::max(resident, probe.ResidentRiseBytes());
        state.ResumeTiming();
    }
    const double pixels = static_cast<double>(width) * height;
    state.SetBytesProcessed(static_cast<std::int64_t>(pixels * 3) * state.iterations());
    state.counters["Mpx/s"] = benchmark::Counter(
        pixels * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    state.counters["heap_peak_MB"] = static_cast<double>(heap) / 1e6;
    state.counters["rss_rise_MB"] = static_cast<double>(resident) / 1e6;
}

std::string FilterName(PngFilter f) {
    static const char* names[] = {"none", "sub", "up", "avg", "paeth", "adaptive", "none-or-sub"};
    return names[static_cast<int>(f)];
}
std::string StrategyName(PngStrategy s) {
    static const char* names[] = {"default", "filtered", "rle", "huffman"};
    return names[static_cast<int>(s)];
}

}  // namespace
}  // namespace vistrel::bench

int main(int argc, char** argv) {
    using namespace vistrel;
    using namespace vistrel::bench;
    bool sweep = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sweep") == 0) {
            sweep = true;
        } else {
            args.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());

    std::string folder_pattern = "/tmp/vistrel-bench-XXXXXX";
    if (mkdtemp(folder_pattern.data()) == nullptr) return 1;
    const std::filesystem::path folder = folder_pattern;

    struct Page {
        std::string name;
        Surface surface;
        int iterations;
    };
    // A deque keeps the pictures where the registered benchmarks point at them.
    std::deque<Page> pages;
    try {
        pages.push_back({"text/1200x16000", EnginePage(PageKind::kTextHeavy, 1200, 16000), 3});
        pages.push_back({"text/1200x100000", EnginePage(PageKind::kTextHeavy, 1200, 100000), 2});
        if (sweep) {
            pages.push_back(
                {"photo/1200x16000", EnginePage(PageKind::kPhotoHeavy, 1200, 16000), 2});
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    auto add = [&folder](const std::string& name, int w, int h, int iterations,
                         std::function<bool(const std::string&)> encode) {
        const std::string path = (folder / "out").string();
        benchmark::RegisterBenchmark(name.c_str(),
                                     [path, w, h, encode](benchmark::State& st) {
                                         Encode(st, path, w, h, [&] { return encode(path); });
                                     })
            ->Iterations(iterations)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    };

    for (const Page& page : pages) {
        if (page.name.starts_with("photo")) continue;
        const Surface& s = page.surface;
        const int w = s.Width(), h = s.Height();
        add("OurPng/" + page.name, w, h, page.iterations, [&s, w, h](const std::string& path) {
            return SavePng(s, w, h, path) == EncoderStatus::kOk;
        });
        add("LibpngDefaults/" + page.name, w, h, page.iterations,
            [&s, w, h](const std::string& path) { return SaveWithLibpngDefaults(s, w, h, path); });
        // A JPEG side ends at 65,500 pixels: a taller page is refused (status 11), so its JPEG
        // figures are for the top 65,500 rows.
        const int jh = std::min(h, kMaxJpegSide);
        add("OurJpegQ80/" + page.name + (jh == h ? "" : "/top" + std::to_string(jh) + "rows"), w,
            jh, page.iterations, [&s, w, jh](const std::string& path) {
                return SaveJpeg(s, w, jh, 80, path) == EncoderStatus::kOk;
            });
    }

    if (sweep) {
        struct Zlib {
            int level;
            PngStrategy strategy;
        };
        const std::vector<Zlib> zlibs = {{1, PngStrategy::kDefault},
                                         {1, PngStrategy::kRle},
                                         {2, PngStrategy::kDefault},
                                         {3, PngStrategy::kDefault},
                                         {6, PngStrategy::kDefault}};
        for (const Page& page : pages) {
            if (page.name.find("100000") != std::string::npos) continue;
            const Surface& s = page.surface;
            const int w = s.Width(), h = s.Height();
            if (page.name.starts_with("photo")) {
                add("OurPng/" + page.name, w, h, page.iterations,
                    [&s, w, h](const std::string& path) {
                        return SavePng(s, w, h, path) == EncoderStatus::kOk;
                    });
                add("LibpngDefaults/" + page.name, w, h, page.iterations,
                    [&s, w, h](const std::string& path) {
                        return SaveWithLibpngDefaults(s, w, h, path);
                    });
            }
            for (PngFilter filter :
                 {PngFilter::kNone, PngFilter::kSub, PngFilter::kUp, PngFilter::kPaeth,
                  PngFilter::kAdaptive, PngFilter::kNoneOrSub}) {
                for (const Zlib& z : zlibs) {
                    const PngSettings settings{z.level, z.strategy, filter};
                    add("SweepPng/" + FilterName(filter) + "/level" + std::to_string(z.level) +
                            "/" + StrategyName(z.strategy) + "/" + page.name,
                        w, h, 1, [&s, w, h, settings](const std::string& path) {
                            return SavePng(s, w, h, path, settings) == EncoderStatus::kOk;
                        });
                }
            }
            for (bool full_chroma : {true, false}) {
                for (bool fast_dct : {false, true}) {
                    const JpegSettings settings{full_chroma, fast_dct};
                    add(std::string("SweepJpegQ80/") + (full_chroma ? "444" : "420") + "/" +
                            (fast_dct ? "ifast" : "islow") + "/" + page.name,
                        w, h, 2, [&s, w, h, settings](const std::string& path) {
                            return SaveJpeg(s, w, h, 80, path, settings) == EncoderStatus::kOk;
                        });
                }
            }
        }
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
