#include "encoders/parallel_deflate.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "encoders/ordered_pieces.h"
#include "encoders/piece_compressors.h"
#include "encoders/png_rows.h"

namespace vistrel {

namespace {

using detail::Adler32Of;
using detail::Bytes;
using detail::MakeCompressor;
using detail::OrderedPieces;
using detail::PieceCompressor;
using detail::PieceFailure;
using detail::PieceWorkers;
using detail::RowFilter;

// Filtered bytes a piece holds: large enough that the 32 KiB of dictionary each piece filters
// again costs little, small enough that a tall page makes many pieces for the threads to share.
constexpr std::size_t kPieceBytes = std::size_t{512} * 1024;
constexpr std::size_t kWindowBytes = std::size_t{32} * 1024;
// Pieces a picture has for each thread it is given, at least, when the threads are not set: a
// piece in flight is a MiB beside the picture, and a few pieces take a thread no time.
constexpr int kLeastPiecesPerThread = 4;
constexpr std::size_t kChunkHeadBytes = 8;  // length and type of a PNG chunk

void PutBigEndian(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

// A whole chunk in `out`: length, type, data, CRC of type and data.
std::vector<std::uint8_t> Chunk(const char (&type)[5], const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> out(kChunkHeadBytes + size + 4);
    PutBigEndian(out.data(), static_cast<std::uint32_t>(size));
    std::memcpy(out.data() + 4, type, 4);
    if (size > 0) std::memcpy(out.data() + kChunkHeadBytes, data, size);
    const auto crc = crc32(0, out.data() + 4, static_cast<uInt>(size + 4));
    PutBigEndian(out.data() + kChunkHeadBytes + size, static_cast<std::uint32_t>(crc));
    return out;
}

// A finished piece: one whole IDAT chunk, and the Adler-32 of the filtered bytes it holds.
struct Piece {
    Bytes chunk;
    std::uint32_t adler = 1;
    std::size_t filtered_bytes = 0;
};

int RowsPerPiece(int width, int height) {
    return static_cast<int>(
        std::clamp<std::size_t>(kPieceBytes / (static_cast<std::size_t>(width) * 3 + 1), 1,
                                static_cast<std::size_t>(height)));
}

int PieceCountOf(int width, int height) {
    const int rows = RowsPerPiece(width, height);
    return (height + rows - 1) / rows;
}

// Makes the pieces of one picture; one per worker thread, with the worker's own compressor,
// filter and buffer.
class PieceMaker {
public:
    PieceMaker(const Surface& source, int width, int height, const PieceSettings& settings)
        : source_(source),
          width_(width),
          height_(height),
          settings_(settings),
          row_bytes_(static_cast<std::size_t>(width) * 3 + 1),
          rows_per_piece_(RowsPerPiece(width, height)),
          dictionary_rows_(static_cast<int>((kWindowBytes + row_bytes_ - 1) / row_bytes_)),
          piece_count_(PieceCountOf(width, height)) {}

    void operator()(int index, Piece& piece) {
        if (!compressor_) {
            compressor_ = MakeCompressor(settings_);
            filter_ = std::make_unique<RowFilter>(source_, width_, settings_.filter);
        }
        const int first = index * rows_per_piece_;
        const int last = std::min(height_, first + rows_per_piece_);
        // The rows before the piece, filtered again, give the dictionary: the bytes the
        // decoder has just seen.
        const int context_first = std::max(0, first - dictionary_rows_);
        const std::size_t context_bytes =
            row_bytes_ * static_cast<std::size_t>(first - context_first);
        const std::size_t piece_bytes = row_bytes_ * static_cast<std::size_t>(last - first);
        filtered_.Resize(context_bytes + piece_bytes);
        filter_->Filter(context_first, last, filtered_.Data());
        const std::size_t dictionary_bytes = std::min(context_bytes, kWindowBytes);

        piece.filtered_bytes = piece_bytes;
        piece.adler = Adler32Of(settings_.deflate, filtered_.Data() + context_bytes, piece_bytes);
        Bytes& out = piece.chunk;
        std::size_t at = kChunkHeadBytes;
        out.Resize(at);
        if (index == 0) {
            // The zlib stream's header: deflate with a 32 KiB window, the fastest level's mark
            // (as zlib writes it for levels 0 and 1).
            out.Resize(at + 2);
            out.Data()[at] = 0x78;
            out.Data()[at + 1] = 0x01;
            at += 2;
        }
        const std::size_t end = compressor_->Compress(
            filtered_.Data() + context_bytes - dictionary_bytes, dictionary_bytes,
            filtered_.Data() + context_bytes, piece_bytes, index + 1 == piece_count_, out, at);
        const std::size_t data_bytes = end - kChunkHeadBytes;
        if (data_bytes > 0x7FFFFFFFu) throw PieceFailure{EncoderStatus::kTooLarge};
        out.Resize(end + 4);
        PutBigEndian(out.Data(), static_cast<std::uint32_t>(data_bytes));
        std::memcpy(out.Data() + 4, "IDAT", 4);
        const auto crc = crc32_z(0, out.Data() + 4, data_bytes + 4);
        PutBigEndian(out.Data() + end, static_cast<std::uint32_t>(crc));
    }

private:
    const Surface& source_;
    const int width_;
    const int height_;
    const PieceSettings settings_;
    const std::size_t row_bytes_;
    const int rows_per_piece_;
    const int dictionary_rows_;
    const int piece_count_;
    std::unique_ptr<PieceCompressor> compressor_;
    std::unique_ptr<RowFilter> filter_;
    Bytes filtered_;
};

std::vector<std::uint8_t> HeaderChunk(int width, int height) {
    std::array<std::uint8_t, 13> ihdr{};
    PutBigEndian(ihdr.data(), static_cast<std::uint32_t>(width));
    PutBigEndian(ihdr.data() + 4, static_cast<std::uint32_t>(height));
    ihdr[8] = 8;  // bits per sample
    ihdr[9] = 2;  // colour type: RGB
    // compression, filter method and interlacing: 0
    return Chunk("IHDR", ihdr.data(), ihdr.size());
}

}  // namespace

int RowsPerPngPiece(int width) { return RowsPerPiece(width, INT32_MAX); }

int PieceThreads(const PieceSettings& settings) {
    if (settings.threads > 0) return settings.threads;
    return detail::ThreadsForPieces(0, INT32_MAX, 1);
}

EncoderStatus WritePngInPieces(const Surface& source, int width, int height, AtomicFile& file,
                               const PieceSettings& settings) {
    const bool level_ok =
        settings.deflate == PieceDeflate::kIsal
            ? settings.level >= ISAL_DEF_MIN_LEVEL && settings.level <= ISAL_DEF_MAX_LEVEL
            : settings.level >= 0 && settings.level <= 9;
    if (!level_ok || width < 1 || height < 1) return EncoderStatus::kInvalidParameter;

    const int pieces = PieceCountOf(width, height);
    const int threads = detail::ThreadsForPieces(settings.threads, pieces, kLeastPiecesPerThread);
    OrderedPieces<Piece> work(pieces, threads);
    try {
        static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        file.Write(kSignature, sizeof kSignature);
        const std::vector<std::uint8_t> header = HeaderChunk(width, height);
        file.Write(header.data(), header.size());
    } catch (const std::system_error&) {
        return EncoderStatus::kFileSystemFailed;
    }

    PieceWorkers<Piece> workers(work, threads, [&] {
        PieceMaker maker(source, width, height, settings);
        work.Work(maker);
    });
    if (workers.Empty()) return EncoderStatus::kEncoderFailed;
    std::uint32_t adler = 1;
    Piece piece;
    for (int index = 0; index < work.PieceCount(); ++index) {
        if (!work.Take(index, piece)) return work.Failure();
        adler = static_cast<std::uint32_t>(
            adler32_combine(adler, piece.adler, static_cast<z_off_t>(piece.filtered_bytes)));
        try {
            file.Write(piece.chunk.Data(), piece.chunk.Size());
        } catch (const std::system_error&) {
            work.Stop(EncoderStatus::kFileSystemFailed);
            return EncoderStatus::kFileSystemFailed;
        }
        work.Recycle(std::move(piece));
    }

    std::array<std::uint8_t, 4> trailer{};
    PutBigEndian(trailer.data(), adler);
    try {
        const std::vector<std::uint8_t> end_of_stream = Chunk("IDAT", trailer.data(), 4);
        file.Write(end_of_stream.data(), end_of_stream.size());
        const std::vector<std::uint8_t> end = Chunk("IEND", nullptr, 0);
        file.Write(end.data(), end.size());
    } catch (const std::system_error&) {
        return EncoderStatus::kFileSystemFailed;
    }
    return EncoderStatus::kOk;
}

}  // namespace vistrel
