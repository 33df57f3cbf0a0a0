#pragma once

// The operations that wait on the view (a drawing, a deferred-content load), the navigation
// asked for meanwhile, which starts once none waits, and how the last drawing went. The rules
// only, with no engine in them.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "engine/texture_pixels.h"

namespace vistrel {

// How long each stage of the last drawing took, and how it reached the surface.
struct DrawStages {
    std::chrono::microseconds layout_wait{0};
    // The script that readies the document for its drawing (pinning, measuring).
    std::chrono::microseconds page_script{0};
    std::chrono::microseconds snapshot{0};
    std::chrono::microseconds download{0};
    int drawn_width = 0;  // the engine's drawing; 0 when there was none
    int drawn_height = 0;
    // Larger than the surface, so taken over whole first and copied in part.
    bool copied = false;
    // How the drawing's pixels were taken over.
    TextureRoute route = TextureRoute::kDownload;
};

class ViewOperations {
public:
    enum class Kind { kDrawing, kDeferredContent };

    // Marks an operation of its kind under way for its length (its coroutine's, cancelled or
    // not).
    class Scope {
    public:
        ~Scope() {
            if (operations_ != nullptr) operations_->End(kind_);
        }
        Scope(Scope&& other) noexcept
            : operations_(std::exchange(other.operations_, nullptr)), kind_(other.kind_) {}
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        Scope& operator=(Scope&&) = delete;

    private:
        friend class ViewOperations;
        Scope(ViewOperations& operations, Kind kind);
        ViewOperations* operations_;
        Kind kind_;
    };

    // `ended` is called at the end of every operation, with the navigation to start now: the
    // one held, once no operation is left (none otherwise).
    explicit ViewOperations(std::function<void(std::optional<std::string>)> ended)
        : ended_(std::move(ended)) {}

    Scope Begin(Kind kind) { return Scope(*this, kind); }
    bool Drawing() const { return drawing_; }
    // An operation of either kind is under way: the document must not change under it.
    bool Busy() const { return drawing_ || loading_deferred_; }
    // A navigation to `address` is asked for while Busy(): held until no operation is left, the
    // latest one asked for in place of those before it.
    void HoldNavigation(std::string address) { held_navigation_ = std::move(address); }

    DrawStages& Stages() { return stages_; }
    const DrawStages& Stages() const { return stages_; }

private:
    void End(Kind kind);
    bool& Flag(Kind kind) { return kind == Kind::kDrawing ? drawing_ : loading_deferred_; }

    std::function<void(std::optional<std::string>)> ended_;
    bool drawing_ = false;
    bool loading_deferred_ = false;
    std::optional<std::string> held_navigation_;
    DrawStages stages_;
};

}  // namespace vistrel
