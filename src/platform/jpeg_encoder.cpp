#include "platform/jpeg_encoder.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE declared before it
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <system_error>

#include "base/picture_format.h"
#include "platform/atomic_file.h"

namespace vistrel {
namespace {

constexpr std::size_t kOutputBufferBytes = std::size_t{64} * 1024;
// Rows handed to libjpeg per call: one MCU row of 4:2:0.
constexpr int kRowsPerCall = 16;

// libjpeg reports errors through a callback that must not return; it jumps back to the
// setjmp in Compress. Nothing with a destructor lives between the two.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    EncoderStatus file_status = EncoderStatus::kOk;  // set when the output file failed
};

struct Destination {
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
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer.get();
    dest->pub.free_in_buffer = kOutputBufferBytes;
}

// Returns false after a failed write; the caller then raises libjpeg's error.
bool WriteOut(j_compress_ptr cinfo, std::size_t size) {
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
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
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    if (!WriteOut(cinfo, kOutputBufferBytes - dest->pub.free_in_buffer)) {
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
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

// All libjpeg calls. The jump target is set before anything with a destructor is made here.
EncoderStatus Compress(Compressor& c, Destination& dest, const Surface& source, int width,
                       int height, int quality, const JpegSettings& settings) {
    c.cinfo.err = jpeg_std_error(&c.errors.pub);
    c.errors.pub.error_exit = OnError;
    c.errors.pub.output_message = OnMessage;
    if (setjmp(c.errors.jump) != 0) return StatusAfterError(c);

    jpeg_create_compress(&c.cinfo);
    c.created = true;
    dest.pub.init_destination = InitDestination;
    dest.pub.empty_output_buffer = EmptyOutputBuffer;
    dest.pub.term_destination = TermDestination;
    c.cinfo.dest = &dest.pub;

    c.cinfo.image_width = static_cast<JDIMENSION>(width);
    c.cinfo.image_height = static_cast<JDIMENSION>(height);
    // The surface's own B, G, R, A bytes: libjpeg skips the fourth byte while converting.
    c.cinfo.in_color_space = JCS_EXT_BGRX;
    c.cinfo.input_components = 4;
    jpeg_set_defaults(&c.cinfo);
    jpeg_set_quality(&c.cinfo, quality, TRUE);
    if (settings.full_chroma) {
        c.cinfo.comp_info[0].h_samp_factor = 1;
        c.cinfo.comp_info[0].v_samp_factor = 1;
    }
    c.cinfo.dct_method = settings.fast_dct ? JDCT_IFAST : JDCT_ISLOW;
    // Optimised Huffman tables and progressive scans would hold the whole picture's
    // coefficients in memory; the standard tables stream row by row.
    c.cinfo.optimize_coding = FALSE;

    jpeg_start_compress(&c.cinfo, TRUE);
    JSAMPROW rows[kRowsPerCall];
    while (c.cinfo.next_scanline < c.cinfo.image_height) {
        const int first = static_cast<int>(c.cinfo.next_scanline);
        int count = height - first;
        if (count > kRowsPerCall) count = kRowsPerCall;
        for (int i = 0; i < count; ++i) {
            // libjpeg only reads the rows; its interface just lacks the const.
            rows[i] = const_cast<JSAMPROW>(source.Row(first + i));
        }
        jpeg_write_scanlines(&c.cinfo, rows, static_cast<JDIMENSION>(count));
    }
    jpeg_finish_compress(&c.cinfo);
    return EncoderStatus::kOk;
}

}  // namespace

EncodeResult SaveJpeg(const Surface& source, int width, int height, int quality,
                      const FileTarget& path, const JpegSettings& settings) {
    if (width < 1 || height < 1 || width > source.Width() || height > source.Height()) {
        return EncoderStatus::kInvalidParameter;
    }
    if (width > kMaxJpegSide || height > kMaxJpegSide) return EncoderStatus::kTooLarge;

    return EncodeIntoFile(path, [&](AtomicFile& file) {
        Destination dest{};
        dest.file = &file;
        dest.buffer = std::make_unique_for_overwrite<JOCTET[]>(kOutputBufferBytes);
        Compressor compressor;
        return Compress(compressor, dest, source, width, height, quality, settings);
    });
}

}  // namespace vistrel
