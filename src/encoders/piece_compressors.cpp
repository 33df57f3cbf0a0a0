/*
 * Compresses one piece of data as raw deflate, through zlib or ISA-L behind the same interface.
 * Each Compress call starts the stream afresh, loads the dictionary, sizes `out` beyond `at` and
 * deflates there. A last piece closes the deflate stream and the others end in a sync flush, so
 * outputs joined in order read as one stream. The library state and work memory are reused between
 * calls, so a compressor serves one thread at a time. Errors reported by the libraries leave as
 * PieceFailure.
 */
#include "encoders/piece_compressors.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <vector>

#include "encoders/zlib_strategy.h"

namespace vistrel::detail {

namespace {

class ZlibCompressor final : public PieceCompressor {
public:
    ZlibCompressor(int level, int strategy) {
        // Raw deflate (negative window bits): the zlib header and trailer are the writer's.
        const int result = deflateInit2(&stream_, level, Z_DEFLATED, -15, 8, strategy);
        // Throwing here skips the destructor, so deflateEnd is not called on a stream that never
        // started.
        if (result == Z_MEM_ERROR) throw PieceFailure{EncoderStatus::kOutOfMemory};
        if (result != Z_OK) throw PieceFailure{EncoderStatus::kEncoderFailed};
    }
    ~ZlibCompressor() override { deflateEnd(&stream_); }
    // A copied z_stream would point at the same zlib state, and both destructors would end it.
    ZlibCompressor(const ZlibCompressor&) = delete;
    ZlibCompressor& operator=(const ZlibCompressor&) = delete;

    std::size_t Compress(const std::uint8_t* dictionary, std::size_t dictionary_bytes,
                         const std::uint8_t* data, std::size_t size, bool last, Bytes& out,
                         std::size_t at) override {
        // Forgets the piece before but keeps the allocated memory, the level and the strategy.
        if (deflateReset(&stream_) != Z_OK) throw PieceFailure{EncoderStatus::kEncoderFailed};
        if (dictionary_bytes > 0 &&
            deflateSetDictionary(&stream_, dictionary, static_cast<uInt>(dictionary_bytes)) !=
                Z_OK) {
            throw PieceFailure{EncoderStatus::kEncoderFailed};
        }
        // deflateBound does not count the flush's empty block.
        out.Resize(at + deflateBound(&stream_, static_cast<uLong>(size)) + 16);
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = static_cast<uInt>(size);
        stream_.next_out = out.Data() + at;
        stream_.avail_out = static_cast<uInt>(out.Size() - at);
        const int result = deflate(&stream_, last ? Z_FINISH : Z_SYNC_FLUSH);
        // There is one deflate call and no loop, so it must have done everything. Z_FINISH is done
        // only at Z_STREAM_END; a sync flush that fills the output exactly may have more to write,
        // so avail_out of 0 counts as a failure.
        const bool complete =
            last ? result == Z_STREAM_END
                 : result == Z_OK && stream_.avail_in == 0 && stream_.avail_out > 0;
        if (!complete) throw PieceFailure{EncoderStatus::kEncoderFailed};
        // Counts from the start of `out`, not from `at`: 300 compressed bytes written at 10 give
        // 310.
        return static_cast<std::size_t>(stream_.next_out - out.Data());
    }

private:
    z_stream stream_{};
};

class IsalCompressor final : public PieceCompressor {
public:
    explicit IsalCompressor(int level)
        : level_(level), stream_(std::make_unique<isal_zstream>()), work_(WorkBytes(level)) {}

    std::size_t Compress(const std::uint8_t* dictionary, std::size_t dictionary_bytes,
                         const std::uint8_t* data, std::size_t size, bool last, Bytes& out,
                         std::size_t at) override {
        isal_zstream& s = *stream_;
        // Puts the stream back to its defaults, so the level, work buffer and flush mode must be
        // set after it for every piece.
        isal_deflate_init(&s);
        s.level = static_cast<std::uint32_t>(level_);
        s.level_buf = work_.data();
        s.level_buf_size = static_cast<std::uint32_t>(work_.size());
        s.gzip_flag = IGZIP_DEFLATE;
        s.flush = last ? NO_FLUSH : SYNC_FLUSH;
        s.end_of_stream = last ? 1 : 0;
        if (dictionary_bytes > 0 &&
            isal_deflate_set_dict(&s, const_cast<std::uint8_t*>(dictionary),
                                  static_cast<std::uint32_t>(dictionary_bytes)) != COMP_OK) {
            throw PieceFailure{EncoderStatus::kEncoderFailed};
        }
        s.next_in = const_cast<std::uint8_t*>(data);
        s.avail_in = static_cast<std::uint32_t>(size);
        // Stored blocks bound the worst case; the loop below grows the buffer if ever needed.
        out.Resize(at + size + size / 64 + 1024);
        std::size_t end = at;
        for (;;) {
            // Set anew each round, since Resize may have moved the buffer.
            s.next_out = out.Data() + end;
            s.avail_out = static_cast<std::uint32_t>(out.Size() - end);
            if (isal_deflate(&s) != COMP_OK) throw PieceFailure{EncoderStatus::kEncoderFailed};
            end = static_cast<std::size_t>(s.next_out - out.Data());
            // ISA-L also answers COMP_OK when the output runs full, so only its state tells
            // whether the final block or the flush is completely written.
            const bool flushed = last ? s.internal_state.state == ZSTATE_END
                                      : s.internal_state.state == ZSTATE_NEW_HDR;
            if (s.avail_in == 0 && flushed) return end;
            // Grows by half, 533504 to 800256 bytes for a piece of 524288 at 0. The next round
            // goes on at `end`, which relies on Resize keeping the bytes before it.
            out.Resize(out.Size() + out.Size() / 2);
        }
    }

private:
    // The work memory ISA-L wants depends on the level; any level but 0 to 2 gets the size for
    // level 3.
    static std::size_t WorkBytes(int level) {
        switch (level) {
            case 0:
                return ISAL_DEF_LVL0_DEFAULT;
            case 1:
                return ISAL_DEF_LVL1_DEFAULT;
            case 2:
                return ISAL_DEF_LVL2_DEFAULT;
            default:
                return ISAL_DEF_LVL3_DEFAULT;
        }
    }

    int level_;
    std::unique_ptr<isal_zstream> stream_;
    // The stream's level_buf points in here during Compress.
    std::vector<std::uint8_t> work_;
};

}  // namespace

// The level is read on the chosen library's own scale, and zlib_strategy has an effect only with
// zlib.
std::unique_ptr<PieceCompressor> MakeCompressor(const PieceSettings& settings) {
    if (settings.deflate == PieceDeflate::kIsal) {
        return std::make_unique<IsalCompressor>(settings.level);
    }
    return std::make_unique<ZlibCompressor>(settings.level, ZlibStrategy(settings.zlib_strategy));
}

// Starts from 1, Adler-32's initial value, so the sum covers these bytes alone and no bytes give
// 1.
std::uint32_t Adler32Of(PieceDeflate deflate, const std::uint8_t* data, std::size_t size) {
    if (deflate == PieceDeflate::kIsal) return isal_adler32(1, data, size);
    return static_cast<std::uint32_t>(adler32_z(1, data, size));
}

}  // namespace vistrel::detail
