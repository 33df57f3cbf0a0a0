#include "encoders/png_encoder.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>

#include "encoders/parallel_deflate.h"
#include "encoders/png_rows.h"
#include "encoders/zlib_strategy.h"
#include "system/atomic_file.h"

namespace vistrel {
namespace {

// zlib's output per IDAT chunk: fewer, larger writes.
constexpr png_size_t kCompressionBufferBytes = png_size_t{256} * 1024;

struct WriteContext {
    AtomicFile* file = nullptr;
    EncoderStatus file_status = EncoderStatus::kOk;  // set when the output file failed
    bool out_of_memory = false;
};

WriteContext& ContextOf(png_structp png) {
    return *static_cast<WriteContext*>(png_get_io_ptr(png));
}

// libpng's error callback must not return; png_longjmp goes back to the setjmp in Compress.
// Nothing with a destructor lives between the two.
[[noreturn]] void OnError(png_structp png, png_const_charp message) {
    auto* context = static_cast<WriteContext*>(png_get_error_ptr(png));
    // libpng's own allocation failures carry this text (png_malloc).
    if (context != nullptr && message != nullptr && std::string_view(message) == "Out of memory") {
        context->out_of_memory = true;
    }
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}  // warnings are not reported anywhere

void WriteData(png_structp png, png_bytep data, png_size_t size) {
    WriteContext& context = ContextOf(png);
    bool failed = false;
    try {
        context.file->Write(data, size);
    } catch (const std::system_error&) {
        failed = true;
    }
    if (failed) {
        context.file_status = EncoderStatus::kFileSystemFailed;
        png_error(png, "write failed");
    }
}

void FlushData(png_structp) {}  // the whole file is flushed at commit

int FilterMask(PngFilter filter) {
    switch (filter) {
        case PngFilter::kNone:
            return PNG_FILTER_NONE;
        case PngFilter::kSub:
            return PNG_FILTER_SUB;
        case PngFilter::kUp:
            return PNG_FILTER_UP;
        case PngFilter::kAverage:
            return PNG_FILTER_AVG;
        case PngFilter::kPaeth:
            return PNG_FILTER_PAETH;
        case PngFilter::kAdaptive:
            return PNG_ALL_FILTERS;
        case PngFilter::kNoneOrSub:
            return PNG_FILTER_NONE | PNG_FILTER_SUB;
    }
    return PNG_FILTER_NONE;
}

// Owns the write structures for their whole life, whichever way the encoding ends.
struct Writer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Writer() {
        if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    }
};

EncoderStatus StatusAfterError(const WriteContext& context) {
    if (context.file_status != EncoderStatus::kOk) return context.file_status;
    if (context.out_of_memory) return EncoderStatus::kOutOfMemory;
    return EncoderStatus::kEncoderFailed;
}

// All libpng calls after the structures exist. The jump target is set before anything with a
// destructor is made here.
EncoderStatus Compress(Writer& writer, WriteContext& context, const Surface& source, int width,
                       int height, const PngSettings& settings) {
    png_structp png = writer.png;
    png_infop info = writer.info;
    if (setjmp(png_jmpbuf(png)) != 0) return StatusAfterError(context);

    png_set_write_fn(png, &context, WriteData, FlushData);
    // The reader's size limits (a million pixels a side) also bind the writer; pages can be
    // taller, and PNG itself allows 2^31 - 1.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, FilterMask(settings.filter));
    png_set_compression_level(png, settings.zlib_level);
    png_set_compression_strategy(png, ZlibStrategy(settings.strategy));
    png_set_compression_buffer_size(png, kCompressionBufferBytes);
    png_write_info(png, info);

    // The surface's rows are B, G, R, A: libpng swaps to R, G, B and drops the fourth byte.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    if (settings.filter == PngFilter::kNoneOrSub) {
        int current = -1;
        for (int y = 0; y < height; ++y) {
            const int wanted =
                IsMostlyRuns(source.Row(y), width) ? PNG_FILTER_NONE : PNG_FILTER_SUB;
            if (wanted != current) png_set_filter(png, PNG_FILTER_TYPE_BASE, current = wanted);
            png_write_row(png, source.Row(y));
        }
    } else {
        for (int y = 0; y < height; ++y) png_write_row(png, source.Row(y));
    }
    png_write_end(png, nullptr);
    return EncoderStatus::kOk;
}

}  // namespace

EncodeResult SavePng(const Surface& source, int width, int height, const FileTarget& path,
                     const PngSettings& settings) {
    if (width < 1 || height < 1 || width > source.Width() || height > source.Height()) {
        return EncoderStatus::kInvalidParameter;
    }
    if (settings.zlib_level < 0 || settings.zlib_level > 9) return EncoderStatus::kInvalidParameter;

    if (settings.deflate != PngDeflate::kLibpng) {
        PieceSettings pieces;
        pieces.deflate =
            settings.deflate == PngDeflate::kIsalPieces ? PieceDeflate::kIsal : PieceDeflate::kZlib;
        pieces.level =
            settings.deflate == PngDeflate::kIsalPieces ? settings.isal_level : settings.zlib_level;
        pieces.zlib_strategy = settings.strategy;
        pieces.filter = settings.filter;
        pieces.threads = settings.threads;
        return EncodeIntoFile(path, [&](AtomicFile& file) {
            return WritePngInPieces(source, width, height, file, pieces);
        });
    }
    return EncodeIntoFile(path, [&](AtomicFile& file) {
        WriteContext context;
        context.file = &file;
        Writer writer;
        writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, OnError, OnWarning);
        if (writer.png == nullptr) return EncoderStatus::kOutOfMemory;
        writer.info = png_create_info_struct(writer.png);
        if (writer.info == nullptr) return EncoderStatus::kOutOfMemory;
        return Compress(writer, context, source, width, height, settings);
    });
}

}  // namespace vistrel
