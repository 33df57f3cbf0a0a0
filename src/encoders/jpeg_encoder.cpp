#include "encoders/jpeg_encoder.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE declared before it
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <system_error>

#include "base/picture_format.h"
#include "encoders/ordered_pieces.h"
#include "system/atomic_file.h"

namespace vistrel {
namespace {

constexpr std::size_t kOutputBufferBytes = std::size_t{64} * 1024;
// Rows handed to libjpeg per call: one MCU row of 4:2:0.
constexpr int kRowsPerCall = 16;
// Restart markers are numbered modulo 8, so strips start every 8 rows of MCUs.
constexpr int kMcuRowsPerRestartCycle = 8;
// Pixels a strip holds about: a few milliseconds of work, so that a tall page makes many strips
// for the threads to share and the few in memory stay small (tens of kilobytes each). Pictures
// smaller than this, or of one strip, are encoded on one thread when the threads are not set:
// on 1200-pixel-wide drawings (strips of 384 rows) 256 rows took 1.07 x one thread's time in
// strips, 512 rows 0.84 x, 768 rows 0.60 x (bench/bench_encoders.cpp, --jpeg).
constexpr std::int64_t kStripPixels = std::int64_t{512} * 1024;
// Rows a strip holds at most, so that a narrow picture is still cut into strips.
constexpr int kMostStripRows = 2048;
// A strip in flight is tens of kilobytes beside the picture: every strip may have a thread.
constexpr int kLeastStripsPerThread = 1;

using detail::Bytes;
using detail::OrderedPieces;
using detail::PieceFailure;
using detail::PieceWorkers;

// libjpeg reports errors through a callback that must not return; it jumps back to the
// setjmp in Compress. Nothing with a destructor lives between the two.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    EncoderStatus file_status = EncoderStatus::kOk;  // set when the output file failed
};

struct FileDestination {
    jpeg_destination_mgr pub;
    AtomicFile* file;
    std::unique_ptr<JOCTET[]> buffer;
};

[[noreturn]] void OnError(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(errors->jump, 1);
}

void OnMessage(j_common_ptr) {}  // warnings are not reported anywhere

void InitDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<FileDestination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer.get();
    dest->pub.free_in_buffer = kOutputBufferBytes;
}

// Returns false after a failed write; the caller then raises libjpeg's error.
bool WriteOut(j_compress_ptr cinfo, std::size_t size) {
    auto* dest = reinterpret_cast<FileDestination*>(cinfo->dest);
    try {
        dest->file->Write(dest->buffer.get(), size);
        return true;
    } catch (const std::system_error&) {
        reinterpret_cast<ErrorManager*>(cinfo->err)->file_status = EncoderStatus::kFileSystemFailed;
        return false;
    }
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    if (!WriteOut(cinfo, kOutputBufferBytes)) ERREXIT(cinfo, JERR_FILE_WRITE);
    InitDestination(cinfo);
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<FileDestination*>(cinfo->dest);
    if (!WriteOut(cinfo, kOutputBufferBytes - dest->pub.free_in_buffer)) {
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
}

// A strip's whole output, in a buffer that grows as libjpeg fills it.
struct MemoryDestination {
    jpeg_destination_mgr pub;
    Bytes* out;
};

// Gives libjpeg room beyond the `used` bytes; false when memory ran out.
bool MakeRoom(j_compress_ptr cinfo, std::size_t used) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    try {
        dest->out->Resize(std::max(used + kOutputBufferBytes, dest->out->Capacity()));
    } catch (const std::bad_alloc&) {
        return false;
    }
    dest->pub.next_output_byte = dest->out->Data() + used;
    dest->pub.free_in_buffer = dest->out->Size() - used;
    return true;
}

void InitMemory(j_compress_ptr cinfo) {
    if (!MakeRoom(cinfo, 0)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
}

boolean EmptyMemory(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    if (!MakeRoom(cinfo, dest->out->Size())) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    return TRUE;
}

void TermMemory(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    dest->out->Resize(dest->out->Size() - dest->pub.free_in_buffer);
}

// Owns a compressor for its whole life, whichever way the encoding ends.
struct Compressor {
    jpeg_compress_struct cinfo{};
    ErrorManager errors{};
    bool created = false;
    ~Compressor() {
        if (created) jpeg_destroy_compress(&cinfo);
    }
};

EncoderStatus StatusAfterError(const Compressor& c) {
    if (c.errors.file_status != EncoderStatus::kOk) return c.errors.file_status;
    switch (c.errors.pub.msg_code) {
        case JERR_OUT_OF_MEMORY:
            return EncoderStatus::kOutOfMemory;
        case JERR_IMAGE_TOO_BIG:
            return EncoderStatus::kTooLarge;
        default:
            return EncoderStatus::kEncoderFailed;
    }
}

// What to encode, and how.
struct Picture {
    const Surface& source;
    int width;
    int height;
    int quality;
    const JpegSettings& settings;
    bool restarts;  // a restart marker after every row of MCUs
};

int McuRowHeight(bool full_chroma) { return full_chroma ? 8 : 16; }

// All libjpeg calls of one encoding: rows `first` to `first + rows` of the picture as a JPEG of
// their own. A compressor may encode again after a success. The jump target is set before
// anything with a destructor is made here.
EncoderStatus Compress(Compressor& c, jpeg_destination_mgr& dest, const Picture& picture, int first,
                       int rows) {
    if (!c.created) {
        c.cinfo.err = jpeg_std_error(&c.errors.pub);
        c.errors.pub.error_exit = OnError;
        c.errors.pub.output_message = OnMessage;
    }
    if (setjmp(c.errors.jump) != 0) return StatusAfterError(c);

    if (!c.created) {
        jpeg_create_compress(&c.cinfo);
        c.created = true;
    }
    c.cinfo.dest = &dest;

    c.cinfo.image_width = static_cast<JDIMENSION>(picture.width);
    c.cinfo.image_height = static_cast<JDIMENSION>(rows);
    // The surface's own B, G, R, A bytes: libjpeg skips the fourth byte while converting.
    c.cinfo.in_color_space = JCS_EXT_BGRX;
    c.cinfo.input_components = 4;
    jpeg_set_defaults(&c.cinfo);
    jpeg_set_quality(&c.cinfo, picture.quality, TRUE);
    if (picture.settings.full_chroma) {
        c.cinfo.comp_info[0].h_samp_factor = 1;
        c.cinfo.comp_info[0].v_samp_factor = 1;
    }
    c.cinfo.dct_method = picture.settings.fast_dct ? JDCT_IFAST : JDCT_ISLOW;
    // Optimised Huffman tables and progressive scans would hold the whole picture's
    // coefficients in memory; the standard tables stream row by row.
    c.cinfo.optimize_coding = FALSE;
    // Each interval's coded data stands alone (the colours' running differences start again),
    // which is what lets strips coded apart be joined.
    if (picture.restarts) c.cinfo.restart_in_rows = 1;

    jpeg_start_compress(&c.cinfo, TRUE);
    JSAMPROW row_pointers[kRowsPerCall];
    while (c.cinfo.next_scanline < c.cinfo.image_height) {
        const int done = static_cast<int>(c.cinfo.next_scanline);
        const int count = std::min(rows - done, kRowsPerCall);
        for (int i = 0; i < count; ++i) {
            // libjpeg only reads the rows; its interface just lacks the const.
            row_pointers[i] = const_cast<JSAMPROW>(picture.source.Row(first + done + i));
        }
        jpeg_write_scanlines(&c.cinfo, row_pointers, static_cast<JDIMENSION>(count));
    }
    jpeg_finish_compress(&c.cinfo);
    return EncoderStatus::kOk;
}

EncoderStatus EncodeOnOneThread(const Picture& picture, AtomicFile& file) {
    FileDestination dest{};
    dest.pub.init_destination = InitDestination;
    dest.pub.empty_output_buffer = EmptyOutputBuffer;
    dest.pub.term_destination = TermDestination;
    dest.file = &file;
    dest.buffer = std::make_unique_for_overwrite<JOCTET[]>(kOutputBufferBytes);
    Compressor compressor;
    return Compress(compressor, dest.pub, picture, 0, picture.height);
}

// One strip encoded as a JPEG of its own, and where in it the bytes to write lie: for the first
// strip its headers and coded data, for the others the coded data alone.
struct Strip {
    Bytes bytes;
    std::size_t begin = 0;
    std::size_t end = 0;
};

std::size_t BigEndian16(const std::uint8_t* at) {
    return static_cast<std::size_t>(at[0]) << 8 | at[1];
}

// Finds the coded data between the start of scan and the end marker; in the first strip, also
// sets the frame's height to the whole picture's.
void FindCodedData(Strip& strip, bool first, int frame_height) {
    std::uint8_t* bytes = strip.bytes.Data();
    const std::size_t size = strip.bytes.Size();
    const auto malformed = PieceFailure{EncoderStatus::kEncoderFailed};
    if (size < 4 || bytes[size - 2] != 0xFF || bytes[size - 1] != JPEG_EOI) throw malformed;
    std::size_t at = 2;  // past the start of image
    for (;;) {
        if (at + 4 > size || bytes[at] != 0xFF) throw malformed;
        const std::uint8_t marker = bytes[at + 1];
        const std::size_t length = BigEndian16(bytes + at + 2);
        if (at + 2 + length > size) throw malformed;
        if (marker == 0xC0 && first) {  // baseline start of frame: precision, then the height
            if (length < 5) throw malformed;
            bytes[at + 5] = static_cast<std::uint8_t>(frame_height >> 8);
            bytes[at + 6] = static_cast<std::uint8_t>(frame_height);
        }
        at += 2 + length;
        if (marker == 0xDA) break;  // start of scan: the coded data follows its header
    }
    strip.begin = first ? 0 : at;
    strip.end = size - 2;
}

// Encodes strips on one worker thread, with the worker's own compressor.
class StripMaker {
public:
    StripMaker(const Picture& picture, int rows_per_strip)
        : picture_(picture), rows_per_strip_(rows_per_strip) {}

    void operator()(int index, Strip& strip) {
        const int first = index * rows_per_strip_;
        MemoryDestination dest{};
        dest.pub.init_destination = InitMemory;
        dest.pub.empty_output_buffer = EmptyMemory;
        dest.pub.term_destination = TermMemory;
        dest.out = &strip.bytes;
        const EncoderStatus status = Compress(compressor_, dest.pub, picture_, first,
                                              std::min(rows_per_strip_, picture_.height - first));
        if (status != EncoderStatus::kOk) throw PieceFailure{status};
        FindCodedData(strip, index == 0, picture_.height);
    }

private:
    const Picture& picture_;
    const int rows_per_strip_;
    Compressor compressor_;
};

// Writes the strips' data in order as the workers finish them. A strip after the first begins
// a restart interval, so the marker the single compressor would have put there goes before it.
EncoderStatus EncodeInStrips(const Picture& picture, int rows_per_strip, int threads_asked,
                             AtomicFile& file) {
    const int count = (picture.height + rows_per_strip - 1) / rows_per_strip;
    const int threads = detail::ThreadsForPieces(threads_asked, count, kLeastStripsPerThread);
    OrderedPieces<Strip> work(count, threads);
    PieceWorkers<Strip> workers(work, threads, [&] {
        StripMaker maker(picture, rows_per_strip);
        work.Work(maker);
    });
    if (workers.Empty()) return EncodeOnOneThread(picture, file);

    const int mcu_rows_per_strip = rows_per_strip / McuRowHeight(picture.settings.full_chroma);
    Strip strip;
    for (int index = 0; index < count; ++index) {
        if (!work.Take(index, strip)) return work.Failure();
        try {
            if (index > 0) {
                const int interval = index * mcu_rows_per_strip;
                const std::uint8_t restart[] = {
                    0xFF, static_cast<std::uint8_t>(JPEG_RST0 + (interval - 1) % 8)};
                file.Write(restart, sizeof restart);
            }
            file.Write(strip.bytes.Data() + strip.begin, strip.end - strip.begin);
        } catch (const std::system_error&) {
            work.Stop(EncoderStatus::kFileSystemFailed);
            return EncoderStatus::kFileSystemFailed;
        }
        work.Recycle(std::move(strip));
    }
    try {
        static constexpr std::uint8_t kEnd[] = {0xFF, JPEG_EOI};
        file.Write(kEnd, sizeof kEnd);
    } catch (const std::system_error&) {
        return EncoderStatus::kFileSystemFailed;
    }
    return EncoderStatus::kOk;
}

}  // namespace

int RowsPerJpegStrip(int width, bool full_chroma) {
    const int cycle = kMcuRowsPerRestartCycle * McuRowHeight(full_chroma);
    const auto cycles = kStripPixels / (static_cast<std::int64_t>(width) * cycle);
    return cycle * static_cast<int>(std::clamp<std::int64_t>(cycles, 1, kMostStripRows / cycle));
}

EncodeResult SaveJpeg(const Surface& source, int width, int height, int quality,
                      const FileTarget& path, const JpegSettings& settings) {
    if (width < 1 || height < 1 || width > source.Width() || height > source.Height()) {
        return EncoderStatus::kInvalidParameter;
    }
    if (width > kMaxJpegSide || height > kMaxJpegSide) return EncoderStatus::kTooLarge;

    const int strip_rows = RowsPerJpegStrip(width, settings.full_chroma);
    const bool small = height <= strip_rows || std::int64_t{width} * height < kStripPixels;
    const bool one_thread = settings.threads == 1 || (settings.threads == 0 && small);
    const Picture picture{source,  width,    height,
                          quality, settings, !one_thread || settings.restart_every_row};
    return EncodeIntoFile(path, [&](AtomicFile& file) {
        return one_thread ? EncodeOnOneThread(picture, file)
                          : EncodeInStrips(picture, strip_rows, settings.threads, file);
    });
}

}  // namespace vistrel
