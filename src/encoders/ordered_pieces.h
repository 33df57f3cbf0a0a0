#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "encoders/encoder_status.h"

// The machinery the encoders that work on several threads share: a picture cut into pieces that
// worker threads make in any order while the caller's thread writes them in order.
namespace vistrel::detail {

// A growable run of bytes whose new bytes are not zeroed: every byte is written before it is
// read, and zeroing megabytes per piece would cost as much as making them.
class Bytes {
public:
    std::uint8_t* Data() { return data_.get(); }
    const std::uint8_t* Data() const { return data_.get(); }
    std::size_t Size() const { return size_; }
    std::size_t Capacity() const { return capacity_; }
    // Keeps the first Size() bytes.
    void Resize(std::size_t size) {
        if (size > capacity_) {
            const std::size_t capacity = std::max(size, capacity_ + capacity_ / 2);
            auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
            if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
            data_ = std::move(bigger);
            capacity_ = capacity;
        }
        size_ = size;
    }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// A failure of a worker, carried to the writer as the encoder's status.
struct PieceFailure {
    EncoderStatus status;
};

// Pieces per thread finished or under way before the oldest is written: keeps every thread
// busy while one piece waits for the writer, and bounds the memory.
constexpr int kPiecesPerThread = 2;
// Threads used at most when they are not set: on 1200 x 16,000 drawings 8 threads encoded a PNG
// as fast as 16 (text 19 against 21 ms, photos 30 against 24 ms) with half the memory in flight.
constexpr int kMostThreads = 8;

// The threads for a picture of `pieces` pieces: `requested` when set (never more than the
// pieces), else the machine's cores from 2 to 8, and a thread for every `pieces_per_thread`
// pieces only, where the pieces in flight are memory that counts beside the picture.
inline int ThreadsForPieces(int requested, int pieces, int pieces_per_thread) {
    const int cores =
        std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 2, kMostThreads);
    const int wanted =
        requested > 0 ? requested : std::min(cores, std::max(2, pieces / pieces_per_thread));
    return std::max(1, std::min(wanted, pieces));
}

// The work shared between the writer (the caller's thread) and the workers. Piece is movable
// and default-constructible; a written piece may come back through Recycle for a later one to
// fill again, keeping its buffers.
template <typename Piece>
class OrderedPieces {
public:
    OrderedPieces(int piece_count, int threads)
        : piece_count_(piece_count),
          slots_(static_cast<std::size_t>(std::max(1, threads * kPiecesPerThread))) {}

    int PieceCount() const { return piece_count_; }

    // A worker's life: claims pieces in order while the window allows, until all are claimed or
    // the work stops, and has `make(index, piece)` fill each (a recycled one when there is one).
    // A throw of PieceFailure or anything else stops all the work. Never throws.
    template <typename Make>
    void Work(Make&& make) {
        for (;;) {
            int index;
            Piece piece;
            {
                std::unique_lock lock(mutex_);
                room_.wait(lock, [&] {
                    return stopped_ || next_claim_ >= piece_count_ ||
                           next_claim_ < next_write_ + static_cast<int>(slots_.size());
                });
                if (stopped_ || next_claim_ >= piece_count_) return;
                index = next_claim_++;
                if (!spare_.empty()) {
                    piece = std::move(spare_.back());
                    spare_.pop_back();
                }
            }
            EncoderStatus failure = EncoderStatus::kOk;
            try {
                make(index, piece);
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
            Slot& slot = SlotOf(index);
            slot.piece = std::move(piece);
            slot.ready = true;
            ready_.notify_all();
        }
    }

    // The writer's side: waits for piece `index`, in order; false when the work stopped.
    bool Take(int index, Piece& piece) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return stopped_ || SlotOf(index).ready; });
        if (stopped_) return false;
        Slot& slot = SlotOf(index);
        piece = std::move(slot.piece);
        slot = Slot{};
        next_write_ = index + 1;
        room_.notify_all();
        return true;
    }

    // Ends all work: the first failure is the one reported.
    void Stop(EncoderStatus failure) {
        std::lock_guard lock(mutex_);
        StopLocked(failure);
    }

    void Recycle(Piece piece) {
        std::lock_guard lock(mutex_);
        spare_.push_back(std::move(piece));
    }

    EncoderStatus Failure() {
        std::lock_guard lock(mutex_);
        return failure_;
    }

private:
    struct Slot {
        Piece piece;
        bool ready = false;
    };

    Slot& SlotOf(int index) { return slots_[static_cast<std::size_t>(index) % slots_.size()]; }

    void StopLocked(EncoderStatus failure) {
        if (!stopped_) failure_ = failure;
        stopped_ = true;
        room_.notify_all();
        ready_.notify_all();
    }

    const int piece_count_;
    std::mutex mutex_;
    std::condition_variable room_;   // a worker may claim another piece, or the work stopped
    std::condition_variable ready_;  // a piece is finished, or the work stopped
    std::vector<Slot> slots_;
    std::vector<Piece> spare_;
    int next_claim_ = 0;
    int next_write_ = 0;
    bool stopped_ = false;
    EncoderStatus failure_ = EncoderStatus::kOk;
};

// The workers of one picture, each running `work()` (which calls the queue's Work with its own
// state); stops and joins them whichever way the writer leaves.
template <typename Piece>
class PieceWorkers {
public:
    template <typename WorkerLife>
    PieceWorkers(OrderedPieces<Piece>& queue, int count, const WorkerLife& work) : queue_(queue) {
        for (int i = 0; i < count; ++i) {
            try {
                threads_.emplace_back(work);
            } catch (const std::system_error&) {
                break;  // the threads made so far do the work
            }
        }
    }
    ~PieceWorkers() {
        queue_.Stop(EncoderStatus::kEncoderFailed);  // no effect when all is written
        threads_.clear();                            // joins
    }
    PieceWorkers(const PieceWorkers&) = delete;
    PieceWorkers& operator=(const PieceWorkers&) = delete;

    bool Empty() const { return threads_.empty(); }

private:
    OrderedPieces<Piece>& queue_;
    std::vector<std::jthread> threads_;
};

}  // namespace vistrel::detail
