#include "platform/parallel_deflate.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/piece_compressors.h"
#include "platform/png_rows.h"

namespace vistrel {

namespace {

using detail::Adler32Of;
using detail::Bytes;
using detail::MakeCompressor;
using detail::PieceCompressor;
using detail::PieceFailure;
using detail::RowFilter;

// Filtered bytes a piece holds: large enough that the 32 KiB of dictionary each piece filters
// again costs little, small enough that a tall page makes many pieces for the threads to share.
constexpr std::size_t kPieceBytes = std::size_t{512} * 1024;
constexpr std::size_t kWindowBytes = std::size_t{32} * 1024;
// Pieces per thread finished or under way before the oldest is written: keeps every thread
// busy while one piece waits for the writer, and bounds the memory.
constexpr int kPiecesPerThread = 2;
// Pieces a picture has for each thread it is given, at least, when the threads are not set.
constexpr int kLeastPiecesPerThread = 4;
// Threads used at most when they are not set: on 1200 x 16,000 drawings 8 threads encoded as
// fast as 16 (text 19 against 21 ms, photos 30 against 24 ms) with half the memory in flight.
constexpr int kMostThreads = 8;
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
    bool ready = false;
};

// The work shared between the writer (the caller's thread) and the workers.
class PieceQueue {
public:
    static int RowsPerPiece(int width, int height) {
        return static_cast<int>(
            std::clamp<std::size_t>(kPieceBytes / (static_cast<std::size_t>(width) * 3 + 1), 1,
                                    static_cast<std::size_t>(height)));
    }
    static int PieceCountOf(int width, int height) {
        const int rows = RowsPerPiece(width, height);
        return (height + rows - 1) / rows;
    }

    PieceQueue(const Surface& source, int width, int height, const PieceSettings& settings,
               int threads)
        : source_(source),
          width_(width),
          height_(height),
          settings_(settings),
          row_bytes_(static_cast<std::size_t>(width) * 3 + 1),
          rows_per_piece_(RowsPerPiece(width, height)),
          dictionary_rows_(static_cast<int>((kWindowBytes + row_bytes_ - 1) / row_bytes_)),
          piece_count_(PieceCountOf(width, height)),
          slots_(static_cast<std::size_t>(std::max(1, threads * kPiecesPerThread))) {}

    int PieceCount() const { return piece_count_; }

    // A worker's life: claims pieces in order while the window allows, until all are claimed or
    // the work stops. Never throws.
    void Work() {
        std::unique_ptr<PieceCompressor> compressor;
        std::unique_ptr<RowFilter> filter;
        Bytes filtered;
        for (;;) {
            int index;
            Bytes chunk;
            {
                std::unique_lock lock(mutex_);
                room_.wait(lock, [&] {
                    return stopped_ || next_claim_ >= piece_count_ ||
                           next_claim_ < next_write_ + static_cast<int>(slots_.size());
                });
                if (stopped_ || next_claim_ >= piece_count_) return;
                index = next_claim_++;
                if (!spare_.empty()) {
                    chunk = std::move(spare_.back());
                    spare_.pop_back();
                }
            }
            Piece piece;
            EncoderStatus failure = EncoderStatus::kOk;
            try {
                if (!compressor) {
                    compressor = MakeCompressor(settings_);
                    filter = std::make_unique<RowFilter>(source_, width_, settings_.filter);
                }
                piece = MakePiece(index, *compressor, *filter, filtered, std::move(chunk));
            } catch (const PieceFailure& e) {
                failure = e.status;
            } catch (const std::bad_alloc&) {
                failure = EncoderStatus::kOutOfMemory;
            } catch (...) {
                failure = EncoderStatus::kEncoderFailed;
            }
            std::lock_guard lock(mutex_);
            if (failure != EncoderStatus::kOk) {
                StopLocked(failure);
                return;
            }
            piece.ready = true;
            Slot(index) = std::move(piece);
            ready_.notify_all();
        }
    }

    // The writer's side: waits for piece `index`, in order; empty when the work stopped.
    bool Take(int index, Piece& piece) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return stopped_ || Slot(index).ready; });
        if (stopped_) return false;
        piece = std::move(Slot(index));
        Slot(index) = Piece{};
        next_write_ = index + 1;
        room_.notify_all();
        return true;
    }

    // Ends all work: the first failure is the one reported.
    void Stop(EncoderStatus failure) {
        std::lock_guard lock(mutex_);
        StopLocked(failure);
    }

    // A written piece's buffer, for a later piece to fill again.
    void Recycle(Bytes chunk) {
        std::lock_guard lock(mutex_);
        spare_.push_back(std::move(chunk));
    }

    EncoderStatus Failure() {
        std::lock_guard lock(mutex_);
        return failure_;
    }

private:
    Piece& Slot(int index) { return slots_[static_cast<std::size_t>(index) % slots_.size()]; }

    void StopLocked(EncoderStatus failure) {
        if (!stopped_) failure_ = failure;
        stopped_ = true;
        room_.notify_all();
        ready_.notify_all();
    }

    Piece MakePiece(int index, PieceCompressor& compressor, RowFilter& filter, Bytes& filtered,
                    Bytes chunk) {
        const int first = index * rows_per_piece_;
        const int last = std::min(height_, first + rows_per_piece_);
        // The rows before the piece, filtered again, give the dictionary: the bytes the
        // decoder has just seen.
        const int context_first = std::max(0, first - dictionary_rows_);
        const std::size_t context_bytes =
            row_bytes_ * static_cast<std::size_t>(first - context_first);
        const std::size_t piece_bytes = row_bytes_ * static_cast<std::size_t>(last - first);
        filtered.Resize(context_bytes + piece_bytes);
        filter.Filter(context_first, last, filtered.Data());
        const std::size_t dictionary_bytes = std::min(context_bytes, kWindowBytes);

        Piece piece;
        piece.filtered_bytes = piece_bytes;
        piece.adler = Adler32Of(settings_.deflate, filtered.Data() + context_bytes, piece_bytes);
        piece.chunk = std::move(chunk);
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
        const std::size_t end = compressor.Compress(
            filtered.Data() + context_bytes - dictionary_bytes, dictionary_bytes,
            filtered.Data() + context_bytes, piece_bytes, index + 1 == piece_count_, out, at);
        const std::size_t data_bytes = end - kChunkHeadBytes;
        if (data_bytes > 0x7FFFFFFFu) throw PieceFailure{EncoderStatus::kTooLarge};
        out.Resize(end + 4);
        PutBigEndian(out.Data(), static_cast<std::uint32_t>(data_bytes));
        std::memcpy(out.Data() + 4, "IDAT", 4);
        const auto crc = crc32_z(0, out.Data() + 4, data_bytes + 4);
        PutBigEndian(out.Data() + end, static_cast<std::uint32_t>(crc));
        return piece;
    }

    const Surface& source_;
    const int width_;
    const int height_;
    const PieceSettings settings_;
    const std::size_t row_bytes_;
    const int rows_per_piece_;
    const int dictionary_rows_;
    const int piece_count_;

    std::mutex mutex_;
    std::condition_variable room_;   // a worker may claim another piece, or the work stopped
    std::condition_variable ready_;  // a piece is finished, or the work stopped
    std::vector<Piece> slots_;
    std::vector<Bytes> spare_;
    int next_claim_ = 0;
    int next_write_ = 0;
    bool stopped_ = false;
    EncoderStatus failure_ = EncoderStatus::kOk;
};

// The workers of one picture; stops and joins them whichever way the writer leaves.
class Workers {
public:
    Workers(PieceQueue& queue, int count) : queue_(queue) {
        for (int i = 0; i < count; ++i) {
            try {
                threads_.emplace_back([&queue] { queue.Work(); });
            } catch (const std::system_error&) {
                break;  // the threads made so far do the work
            }
        }
    }
    ~Workers() {
        queue_.Stop(EncoderStatus::kEncoderFailed);  // no effect when all is written
        threads_.clear();                            // joins
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    bool Empty() const { return threads_.empty(); }

private:
    PieceQueue& queue_;
    std::vector<std::jthread> threads_;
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

int RowsPerPngPiece(int width) { return PieceQueue::RowsPerPiece(width, INT32_MAX); }

int PieceThreads(const PieceSettings& settings) {
    if (settings.threads > 0) return settings.threads;
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 2, kMostThreads);
}

EncoderStatus WritePngInPieces(const Surface& source, int width, int height, AtomicFile& file,
                               const PieceSettings& settings) {
    const bool level_ok =
        settings.deflate == PieceDeflate::kIsal
            ? settings.level >= ISAL_DEF_MIN_LEVEL && settings.level <= ISAL_DEF_MAX_LEVEL
            : settings.level >= 0 && settings.level <= 9;
    if (!level_ok || width < 1 || height < 1) return EncoderStatus::kInvalidParameter;

    // Left to choose, a small picture takes a thread for every few pieces only: the pieces in
    // flight are memory beside the picture (a MiB each), and a few pieces take a thread no time.
    const int pieces = PieceQueue::PieceCountOf(width, height);
    const int wanted = settings.threads > 0 ? settings.threads
                                            : std::min(PieceThreads(settings),
                                                       std::max(2, pieces / kLeastPiecesPerThread));
    const int threads = std::min(wanted, pieces);
    PieceQueue work(source, width, height, settings, threads);
    try {
        static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        file.Write(kSignature, sizeof kSignature);
        const std::vector<std::uint8_t> header = HeaderChunk(width, height);
        file.Write(header.data(), header.size());
    } catch (const std::system_error&) {
        return EncoderStatus::kFileSystemFailed;
    }

    Workers workers(work, threads);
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
        work.Recycle(std::move(piece.chunk));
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
