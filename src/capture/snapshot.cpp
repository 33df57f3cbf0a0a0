#include "capture/snapshot.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

#include "base/surface.h"
#include "browsing/browser.h"
#include "imagewriter/save_as_image.h"
#include "system/system_memory.h"

namespace vistrel {

std::optional<std::uint64_t> LocalStorage::AvailableMemory() { return AvailableMemoryBytes(); }

OutputName LocalStorage::ChooseName(const std::string& folder, const std::string& cleaned_title,
                                    const std::string& extension, std::int16_t counter) {
    return ChooseOutputName(folder, cleaned_title, extension, counter);
}

void LocalStorage::Save(std::optional<PictureFormat> format, const FileTarget& target,
                        const Surface& picture, std::int32_t width, std::int32_t height,
                        std::uint8_t jpeg_quality) {
    if (format) SaveAsImage(*format, target, picture, width, height, jpeg_quality);
}

namespace {

using Clock = std::chrono::steady_clock;

AppError ElementFailure(const std::string& selector, ElementBox::State state) {
    const std::string named = "--selector \"" + selector + "\": ";
    switch (state) {
        case ElementBox::State::kFound:
            break;
        case ElementBox::State::kMissing:
            return AppError(error_number::kOperationFailed,
                            named + "no element of the page matched it.");
        case ElementBox::State::kEmpty:
            return AppError(error_number::kOperationFailed,
                            named + "the element it matched has no size.");
        case ElementBox::State::kInvalid:
            return AppError(error_number::kInvalidValue, named + "not a CSS selector.");
        case ElementBox::State::kNoAnswer:
            return AppError(error_number::kOperationFailed,
                            named + "the page did not tell where the element is.");
    }
    return AppError(error_number::kOperationFailed, named + "the element could not be cut out.");
}

// The element's box with `padding` around it, in the drawing's device pixels: its edges
// rounded outwards, clamped to the drawing. Empty (a side of 0) where nothing of it is drawn.
struct PixelBox {
    int x = 0, y = 0, width = 0, height = 0;
};
PixelBox ElementPixels(const ElementBox& box, std::int32_t padding, std::int32_t scale,
                       int drawing_width, int drawing_height) {
    const auto edge = [scale](double css, bool outwards_up) {
        const double device = css * scale;
        // A hair's breadth from a whole pixel is that pixel: layout rounds to 1/64 px.
        const double near = std::round(device);
        if (std::abs(device - near) < 1.0 / 64) return near;
        return outwards_up ? std::ceil(device) : std::floor(device);
    };
    const auto clamp = [](double value, int high) {
        return static_cast<int>(std::clamp(value, 0.0, static_cast<double>(high)));
    };
    const int left = clamp(edge(box.x - padding, false), drawing_width);
    const int top = clamp(edge(box.y - padding, false), drawing_height);
    const int right = clamp(edge(box.x + box.width + padding, true), drawing_width);
    const int bottom = clamp(edge(box.y + box.height + padding, true), drawing_height);
    return PixelBox{left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

// The document's size as the page now stands, told to the window before it is checked.
Task<PictureSize> ReadDocumentSize(Browser& browser, const SnapshotHooks& hooks) {
    const ScrollSize scroll = co_await browser.BodyScrollSize();
    const PictureSize read{scroll.width, scroll.height};
    if (hooks.document_size_read) hooks.document_size_read(read);
    CheckPictureSides(read);
    co_return read;
}

// The steps, each awaited in turn, raising AppError (or anything else) for a failure.
Task<void> Take(Browser& browser, SnapshotStorage& storage, const SnapshotRequest& request,
                const SnapshotHooks& hooks, SnapshotResult& result) {
    const bool whole_document = !request.typed_size;
    // (Each await a statement of its own: GCC 12 destroys the temporaries of an await inside
    // a conditional expression twice.)
    PictureSize size = request.typed_size.value_or(PictureSize{});
    if (whole_document) size = co_await ReadDocumentSize(browser, hooks);
    result.size = size;
    // Sizes are CSS pixels; the engine draws, and the picture holds, `scale` device pixels to
    // each of them.
    const std::int32_t scale = std::max(browser.ScaleFactor(), 1);
    const auto pixels = [&] { return ScaledPictureSize(size, scale); };
    // Only a drawing of the view itself has the scroll bar at its right edge; the whole
    // document is drawn without one, and cutting it would cut the page.
    const auto width_to_write = [&] {
        return request.keep_scroll_bar || whole_document
                   ? pixels().width
                   : ScaledPictureSize({size.width - request.scroll_bar_width, size.height}, scale)
                         .width;
    };
    const auto check_limits = [&] {
        CheckPictureLimits(pixels(), width_to_write(), request.format, storage.AvailableMemory(),
                           !whole_document, browser.DrawingBytesPerPixel());
    };
    // Refused before the view is touched or anything is allocated.
    check_limits();

    if (!whole_document) {
        // The page lays out at the typed size and its view is drawn as it then stands.
        browser.SetWidth(static_cast<float>(size.width));
        browser.SetHeight(static_cast<float>(size.height));
    }
    if (hooks.drawing) hooks.drawing();

    auto stage_start = Clock::now();
    const auto stage_end = [&stage_start](std::chrono::microseconds& stage) {
        const auto now = Clock::now();
        stage = std::chrono::duration_cast<std::chrono::microseconds>(now - stage_start);
        stage_start = now;
    };
    result.missing = co_await browser.LoadDeferredContent(request.deferred_content_limit);
    if (hooks.content_ready) co_await hooks.content_ready();
    // Named before the size is read again: the size takes in the element grown to its content.
    const bool one_element = whole_document && request.element.has_value();
    if (one_element) {
        const ElementBox::State state = co_await browser.SetDrawnElement(*request.element);
        if (state != ElementBox::State::kFound) throw ElementFailure(*request.element, state);
    }
    if (whole_document) {
        size = co_await ReadDocumentSize(browser, hooks);
        result.size = size;
        check_limits();
    }
    stage_end(result.timings.deferred_content);

    // Never touched when the engine's drawing is used where it lies: it holds no memory then.
    Surface surface(pixels().width, pixels().height);
    DrawOutcome drawn;
    if (whole_document) {
        drawn = co_await browser.DrawDocument(surface);
    } else {
        drawn = co_await browser.DrawView(surface);
    }
    stage_end(result.timings.drawing);
    if (!drawn.Drawn()) {
        throw AppError(error_number::kOperationFailed, drawn.description, drawn.cause);
    }
    // Drawn as the page stood: the picture is what the engine drew, and says so.
    if (whole_document && drawn.growth_undone) {
        size = PictureSize{std::max(surface.Width() / scale, 1),
                           std::max(surface.Height() / scale, 1)};
        result.size = size;
        result.missing.scrolling_content_cut = true;
        if (hooks.document_size_read) hooks.document_size_read(size);
    }
    // The element alone, cut from the drawing where it lies.
    std::optional<PictureSize> part;
    if (one_element) {
        const ElementBox box = browser.DrawnElementBox();
        if (box.state != ElementBox::State::kFound)
            throw ElementFailure(*request.element, box.state);
        const PixelBox pixels_of_element =
            ElementPixels(box, request.padding, scale, std::min(surface.Width(), pixels().width),
                          std::min(surface.Height(), pixels().height));
        if (pixels_of_element.width < 1 || pixels_of_element.height < 1) {
            throw AppError(error_number::kOperationFailed,
                           "--selector \"" + *request.element +
                               "\": the element lies outside the drawing of the page.");
        }
        surface = Surface::Part(std::move(surface), pixels_of_element.x, pixels_of_element.y,
                                pixels_of_element.width, pixels_of_element.height);
        part = PictureSize{pixels_of_element.width, pixels_of_element.height};
        result.size =
            PictureSize{(part->width + scale - 1) / scale, (part->height + scale - 1) / scale};
    }
    const PictureSize file_size{part ? part->width : width_to_write(),
                                part ? part->height : pixels().height};

    const std::string extension = ExtensionOf(request.format);
    const std::string title = PageFileName(browser.LocationName(), browser.LocationURL());
    // The name is chosen where the file is written: a name another program takes meanwhile
    // gives the next free one there.
    OutputName name;
    const auto write = [&] {
        name = SaveUnderFreeName(
            request.name_counter,
            [&](std::int16_t counter) {
                return storage.ChooseName(request.folder, title, extension, counter);
            },
            [&](const FileTarget& target) {
                storage.Save(request.format, target, surface, file_size.width, file_size.height,
                             request.jpeg_quality);
            });
    };
    if (hooks.writing) {
        co_await hooks.writing(write);
    } else {
        write();
    }
    result.path = name.path;
    result.file_size = file_size;
    result.next_name_counter = name.next_fcopy;
    stage_end(result.timings.writing);
    result.timings.file_closed = stage_start;
    if (hooks.release_picture) hooks.release_picture(std::move(surface));
}

}  // namespace

namespace {

std::string Counted(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string MissingText(const MissingContent& missing) {
    std::vector<std::string> sentences;
    if (missing.unknown) {
        sentences.emplace_back("The page had not finished loading when it was drawn.");
    } else {
        std::vector<std::string> parts;
        if (missing.images > 0) parts.push_back(Counted(missing.images, "image", "images"));
        if (missing.frames > 0) parts.push_back(Counted(missing.frames, "frame", "frames"));
        if (missing.fonts) parts.emplace_back("web fonts");
        if (!parts.empty()) {
            std::string text = "Still missing when it was drawn: ";
            for (std::size_t i = 0; i < parts.size(); ++i) {
                if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
                text += parts[i];
            }
            sentences.push_back(text + ".");
        }
        if (missing.unwalked) {
            sentences.emplace_back(
                "Could not tell what is missing: the page was not seen through its whole height "
                "in time.");
        }
    }
    if (missing.scrolling_content_cut) {
        sentences.emplace_back(
            "The page would not let its scrolling content be unrolled: only the part it showed "
            "was drawn.");
    }
    std::string text;
    for (const std::string& sentence : sentences) text += (text.empty() ? "" : " ") + sentence;
    return text;
}

std::string SnapshotFailureText(const AppError& failure, const std::string& line_break) {
    std::string text = "Failure !!!" + line_break + failure.Description();
    if (!failure.Cause().empty()) text += line_break + failure.Cause();
    return text;
}

Task<SnapshotResult> TakeSnapshot(Browser& browser, SnapshotStorage& storage,
                                  const SnapshotRequest& request, const SnapshotHooks& hooks) {
    SnapshotResult result;
    result.next_name_counter = request.name_counter;
    try {
        co_await Take(browser, storage, request, hooks, result);
    } catch (const AppError& error) {
        result.failure = error;
    } catch (const std::exception& error) {
        result.failure = AppError(error_number::kOperationFailed, error.what());
    }
    co_return result;
}

}  // namespace vistrel
