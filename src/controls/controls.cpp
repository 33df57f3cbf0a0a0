/*
 * Changes the controls' state and tells listeners through signals. A setter that checks its value
 * does so before storing it, so a refused value leaves the control unchanged, and signals go out
 * after the store, so handlers read the new state.
 */
#include "controls/controls.h"

#include <string>
#include <utility>

#include "base/app_error.h"

namespace vistrel {

namespace {
void RefuseNegative(float value, const char* what) {
    // Negated so that NaN, for which >= is false, is refused as well; value < 0 would let it in.
    if (!(value >= 0.0f)) {
        throw AppError(error_number::kInvalidValue, std::string("Invalid property value: ") + what +
                                                        " " + std::to_string(value));
    }
}
}  // namespace

void Control::SetLeft(float value) {
    left_ = value;
    NotifyAppearance();
}

void Control::SetTop(float value) {
    top_ = value;
    NotifyAppearance();
}

void Control::SetWidth(float value) {
    RefuseNegative(value, "width");
    width_ = value;
    NotifyAppearance();
}

void Control::SetHeight(float value) {
    RefuseNegative(value, "height");
    height_ = value;
    NotifyAppearance();
}

// Both sizes are checked before anything is stored, so a bad height leaves the position alone too,
// and listeners hear of one change instead of four.
void Control::Move(float left, float top, float width, float height) {
    RefuseNegative(width, "width");
    RefuseNegative(height, "height");
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    NotifyAppearance();
}

void Control::SetEnabled(bool value) {
    enabled_ = value;
    NotifyAppearance();
}

void Control::SetVisible(bool value) {
    visible_ = value;
    NotifyAppearance();
}

void TextBox::SetText(std::string value) {
    // Also ends the loop when a change handler sets the same text again.
    if (value == text_) return;
    text_ = std::move(value);
    signal_change.emit();
}

void ComboBox::AddItem(std::string item) {
    items_.push_back(std::move(item));
    signal_items_changed.emit();
}

void ComboBox::SetListIndex(int index) {
    // With 3 items, -1 to 2 pass; -1 clears the selection and raises the click as well.
    if (index < -1 || index >= ListCount()) {
        throw AppError(error_number::kInvalidValue,
                       "Invalid property value: list index " + std::to_string(index));
    }
    list_index_ = index;
    signal_click.emit();
}

std::string ComboBox::Text() const {
    return list_index_ >= 0 ? items_[static_cast<std::size_t>(list_index_)] : std::string{};
}

void CheckBox::SetValue(int value) {
    if (value < 0 || value > 2) {
        throw AppError(error_number::kInvalidValue,
                       "Invalid property value: check box value " + std::to_string(value));
    }
    if (value == value_) return;
    value_ = value;
    signal_click.emit();
}

void Label::SetCaption(std::string value) {
    caption_ = std::move(value);
    signal_caption_changed.emit();
}

void Button::Click() {
    if (Enabled()) signal_click.emit();
}

}  // namespace vistrel
