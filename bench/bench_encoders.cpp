// JPEG and PNG encoding of engine-drawn text-heavy pages, three ways in one run: our PNG,
// libpng at its default settings, our JPEG at quality 80. Reports time, MB/s of raw 24-bit
// pixels, file size and the peak memory beyond the picture.
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/bench_encoders [--sweep]
//
// --sweep adds the settings that were measured to choose our encoders' defaults.
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/bench_encoders --pieces [--rounds=N]
//
// compares instead, on a text-heavy and a photo-heavy 1200 x 16,000 drawing, PNG in pieces
// (zlib level 1 and ISA-L's levels, on 1 to all cores, with several row filters) beside
// libpng's defaults and our one-thread libpng writer. Every round runs each setting once, the
// order turning from round to round; the table gives the median time, the file size, both as
// ratios to libpng's defaults, and the peak memory beyond the picture.
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/bench_encoders --jpeg [--rounds=N]
//
// compares, the same way, JPEG in strips on 2 to 8 threads and as the picture's size chooses
// beside one thread, on text, photo and mixed 1200 x 16,000 drawings and a mixed 1200 x 60,000
// one, then on short pictures to show where threads start to pay.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/picture_format.h"
#include "encoders/jpeg_encoder.h"
#include "encoders/parallel_deflate.h"
#include "encoders/png_encoder.h"
#include "engine_page.h"
#include "memory_probe.h"

namespace vistrel::bench {
namespace {

// A deleter type rather than decltype(&std::fclose), whose attributes GCC 14 warns are dropped
// in a template argument.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// libpng with nothing chosen: zlib level 6, and libpng's own choice of filter for every row
// (with zlib's Z_FILTERED strategy, which libpng picks when rows are filtered).
bool SaveWithLibpngDefaults(const Surface& source, int width, int height, const std::string& path) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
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

// The body shared by the registered benchmarks. Only encode() runs against the clock: removing the
// last file and reading the memory probe happen while timing is paused. The memory figures are the
// highest of all iterations.
void Encode(benchmark::State& state, const std::string& path, int width, int height,
            const std::function<bool()>& encode) {
    std::int64_t heap = 0, resident = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(path);
        // A new probe for each iteration, made after the old file is gone and before the clock
        // starts again, so that its rise belongs to this encode alone.
        PeakMemory probe;
        state.ResumeTiming();
        if (!encode()) {
            state.SkipWithError("encoding failed");
            // Leaving the loop early is allowed only after SkipWithError. The return also keeps
            // file_size below from throwing on a file that may not exist.
            return;
        }
        state.PauseTiming();
        heap = std::max(heap, probe.HeapRiseBytes());
        resident = std::max(resident, probe.ResidentRiseBytes());
        state.ResumeTiming();
    }
    const double pixels = static_cast<double>(width) * height;
    // Three bytes a pixel, the raw 24-bit size, although the surface holds four: 1200 x 16,000 is
    // 19.2 million pixels, counted as 57.6 MB an iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(pixels * 3) * state.iterations());
    // kIsRate divides the total by the measured time, so the total must cover all iterations:
    // three runs over 19.2 Mpx give 57.6, then divided by the seconds they took together.
    state.counters["Mpx/s"] = benchmark::Counter(
        pixels * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    state.counters["heap_peak_MB"] = static_cast<double>(heap) / 1e6;
    state.counters["rss_rise_MB"] = static_cast<double>(resident) / 1e6;
}

// The enum's value is the index, so the names must stay in the order of PngFilter's values, and a
// new filter needs its name here too. StrategyName below keeps the same rule for PngStrategy.
std::string FilterName(PngFilter f) {
    static const char* names[] = {"none", "sub", "up", "avg", "paeth", "adaptive", "none-or-sub"};
    return names[static_cast<int>(f)];
}
std::string StrategyName(PngStrategy s) {
    static const char* names[] = {"default", "filtered", "rle", "huffman"};
    return names[static_cast<int>(s)];
}

// One setting in the --pieces comparison together with its results: a time for each round, the
// highest heap rise, and the file size from the latest round. The constructor takes just the name
// and the encoder and leaves the results empty.
struct Contender {
    Contender(std::string n, std::function<bool(const std::string&)> e)
        : name(std::move(n)), encode(std::move(e)) {}
    std::string name;
    std::function<bool(const std::string&)> encode;
    std::vector<double> seconds;
    std::uintmax_t file_bytes = 0;
    std::int64_t heap = 0;
};

// Takes a copy, so the caller's times stay in round order. An even count gives the upper of the
// two middle values: 1, 2, 3, 4 gives 3. The list must not be empty, which main ensures by running
// at least one round.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct NamedPage {
    std::string name;
    Surface surface;
};

// The engine's text-heavy and photo-heavy drawings of 1200 x 16,000.
std::vector<NamedPage> TextAndPhotoPages() {
    std::vector<NamedPage> pages;
    pages.push_back({"text", EnginePage(PageKind::kTextHeavy, 1200, 16000)});
    pages.push_back({"photo", EnginePage(PageKind::kPhotoHeavy, 1200, 16000)});
    return pages;
}

// Runs every contender once a round, each round starting one further along and alternating
// the direction; false when one failed.
bool TakeTurns(std::vector<Contender>& all, int rounds, const std::string& path) {
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < all.size(); ++k) {
            const std::size_t step = (k + static_cast<std::size_t>(round)) % all.size();
            Contender& c = all[round % 2 == 0 ? step : all.size() - 1 - step];
            std::filesystem::remove(path);
            PeakMemory probe;
            const auto start = std::chrono::steady_clock::now();
            if (!c.encode(path)) {
                std::fprintf(stderr, "%s failed\n", c.name.c_str());
                return false;
            }
            c.seconds.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            c.heap = std::max(c.heap, probe.HeapRiseBytes());
            c.file_bytes = std::filesystem::file_size(path);
        }
    }
    return true;
}

// The table of a comparison: median time, file size and peak heap, the first contender's time
// and size the base of the ratios.
void PrintTable(const std::vector<Contender>& all, const std::string& title) {
    const double base_time = Median(all[0].seconds);
    const auto base_size = static_cast<double>(all[0].file_bytes);
    std::printf("\n%s, %zu rounds, median times\n", title.c_str(), all[0].seconds.size());
    std::printf("%-46s %9s %8s %9s %8s %8s\n", "encoder", "ms", "x_time", "file_MB", "x_size",
                "heap_MB");
    for (const Contender& c : all) {
        const double t = Median(c.seconds);
        std::printf("%-46s %9.1f %8.3f %9.3f %8.4f %8.1f\n", c.name.c_str(), t * 1e3, t / base_time,
                    static_cast<double>(c.file_bytes) / 1e6,
                    static_cast<double>(c.file_bytes) / base_size,
                    static_cast<double>(c.heap) / 1e6);
    }
}

// The turn-taking comparison of --pieces.
int ComparePieces(const std::filesystem::path& folder, int rounds) {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    std::vector<int> thread_counts = {1, 2, 4};
    for (int t = 8; t < cores; t *= 2) thread_counts.push_back(t);
    if (cores > 4) thread_counts.push_back(cores);

    const std::vector<NamedPage> pages = TextAndPhotoPages();
    const std::string path = (folder / "out.png").string();

    for (const NamedPage& page : pages) {
        const Surface& s = page.surface;
        const int w = s.Width(), h = s.Height();
        std::vector<Contender> all;
        all.emplace_back("libpng defaults (level 6, adaptive filter)",
                         [&](const std::string& p) { return SaveWithLibpngDefaults(s, w, h, p); });
        all.emplace_back("libpng, level 1, none-or-sub (one thread)", [&](const std::string& p) {
            PngSettings one;
            one.deflate = PngDeflate::kLibpng;
            return SavePng(s, w, h, p, one) == EncoderStatus::kOk;
        });
        auto pieces = [&](const std::string& name, PngDeflate deflate, int level, PngFilter filter,
                          int threads) {
            PngSettings settings;
            settings.deflate = deflate;
            settings.zlib_level = level;
            settings.isal_level = level;
            settings.filter = filter;
            settings.threads = threads;
            all.emplace_back(name + " t" + std::to_string(threads),
                             [&s, w, h, settings](const std::string& p) {
                                 return SavePng(s, w, h, p, settings) == EncoderStatus::kOk;
                             });
        };
        for (int threads : thread_counts) {
            pieces("zlib 1 pieces, up", PngDeflate::kZlibPieces, 1, PngFilter::kUp, threads);
            pieces("zlib 1 pieces, none-or-sub", PngDeflate::kZlibPieces, 1, PngFilter::kNoneOrSub,
                   threads);
            for (int level = 0; level <= 3; ++level) {
                pieces("isal " + std::to_string(level) + " pieces, up", PngDeflate::kIsalPieces,
                       level, PngFilter::kUp, threads);
            }
            pieces("isal 1 pieces, none-or-sub", PngDeflate::kIsalPieces, 1, PngFilter::kNoneOrSub,
                   threads);
        }
        for (PngFilter filter : {PngFilter::kNone, PngFilter::kSub, PngFilter::kPaeth,
                                 PngFilter::kNoneOrSub, PngFilter::kAdaptive}) {
            for (int level : {1, 3}) {
                if (filter == PngFilter::kNoneOrSub && level == 1) continue;  // swept above
                pieces("isal " + std::to_string(level) + " pieces, " + FilterName(filter),
                       PngDeflate::kIsalPieces, level, filter, cores);
            }
        }
        pieces("our default", PngSettings{}.deflate, PngSettings{}.isal_level, PngSettings{}.filter,
               PngSettings{}.threads);

        if (!TakeTurns(all, rounds, path)) return 1;
        PrintTable(all, page.name + " page, 1200 x 16000");
    }
    return 0;
}

// A page as people capture them: the engine's text page (text rows, tables, flat areas) with a
// band of the photo page's rows, 1,000 of every 4,000.
Surface MixedPage(const Surface& text, const Surface& photo) {
    Surface mixed(text.Width(), text.Height());
    const auto row_bytes = static_cast<std::size_t>(text.Width()) * 4;
    for (int y = 0; y < text.Height(); ++y) {
        const bool photo_band = y % 4000 >= 2000 && y % 4000 < 3000;
        std::memcpy(mixed.Row(y), photo_band ? photo.Row(y % photo.Height()) : text.Row(y),
                    row_bytes);
    }
    return mixed;
}

// The turn-taking comparison of --jpeg: strips on 2 to 8 threads and the size's own choice
// beside one thread (as before strips, and with the strips' restart markers), at quality 80 on
// page drawings of 1200 x 16,000 and 60,000; then, to find where threads start to pay, the same
// on the top rows of the mixed page.
int CompareJpegStrips(const std::filesystem::path& folder, int rounds) {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    std::vector<int> thread_counts = {2, 4, 8};
    if (cores > 8) thread_counts.push_back(cores);
    std::vector<NamedPage> pages = TextAndPhotoPages();
    pages.push_back({"mixed", MixedPage(pages[0].surface, pages[1].surface)});
    pages.push_back(
        {"mixed", MixedPage(EnginePage(PageKind::kTextHeavy, 1200, 60000), pages[1].surface)});
    const std::string path = (folder / "out.jpg").string();

    const auto contenders = [&](const Surface& s, int h, bool restarts_too) {
        const int w = s.Width();
        std::vector<Contender> all;
        auto add = [&](const std::string& name, int threads, bool restarts) {
            JpegSettings settings;
            settings.threads = threads;
            settings.restart_every_row = restarts;
            all.emplace_back(name, [&s, w, h, settings](const std::string& p) {
                return SaveJpeg(s, w, h, 80, p, settings) == EncoderStatus::kOk;
            });
        };
        add("one thread, no restart markers (as before)", 1, false);
        if (restarts_too) add("one thread, a restart marker every MCU row", 1, true);
        for (int threads : thread_counts) add("strips t" + std::to_string(threads), threads, true);
        add("our default", 0, false);
        return all;
    };
    for (const NamedPage& page : pages) {
        const Surface& s = page.surface;
        std::vector<Contender> all = contenders(s, s.Height(), true);
        if (!TakeTurns(all, rounds, path)) return 1;
        PrintTable(all, "JPEG q80, " + page.name + " page, 1200 x " + std::to_string(s.Height()));
    }
    const Surface& mixed = pages[2].surface;
    for (int height : {128, 256, 512, 768, 1024, 1280, 1536, 2048, 3072, 6144}) {
        std::vector<Contender> all = contenders(mixed, height, false);
        if (!TakeTurns(all, rounds * 4, path)) return 1;
        PrintTable(all, "JPEG q80, top of the mixed page, 1200 x " + std::to_string(height) +
                            ", strips of " + std::to_string(RowsPerJpegStrip(1200, true)) +
                            " rows");
    }
    return 0;
}

}  // namespace
}  // namespace vistrel::bench

int main(int argc, char** argv) {
    using namespace vistrel;
    using namespace vistrel::bench;
    bool sweep = false;
    bool compare_pieces = false;
    bool compare_jpeg = false;
    int rounds = 5;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sweep") == 0) {
            sweep = true;
        } else if (std::strcmp(argv[i], "--pieces") == 0) {
            compare_pieces = true;
        } else if (std::strcmp(argv[i], "--jpeg") == 0) {
            compare_jpeg = true;
        } else if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
            rounds = std::max(1, std::atoi(argv[i] + 9));
        } else {
            args.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());

    std::string folder_pattern = "/tmp/vistrel-bench-XXXXXX";
    if (mkdtemp(folder_pattern.data()) == nullptr) return 1;
    const std::filesystem::path folder = folder_pattern;
    if (compare_pieces || compare_jpeg) {
        int result = 1;
        try {
            result =
                compare_jpeg ? CompareJpegStrips(folder, rounds) : ComparePieces(folder, rounds);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        return result;
    }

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
