#pragma once

#include <sigc++/signal.h>

#include <string>
#include <vector>

namespace vistrel {

// The window's controls as state the handlers read and write. They hold positions and sizes in
// pixels of the client area as single-precision numbers, and raise their events the way the
// window's code relies on (a text box's change also when code sets its text, a list's click
// also when code selects an item). The GTK layer mirrors them on screen; the tests use them as
// they are, without a display.
class Control {
public:
    virtual ~Control() = default;

    float Left() const { return left_; }
    float Top() const { return top_; }
    float Width() const { return width_; }
    float Height() const { return height_; }
    // A width or height below zero is refused with AppError (invalid property value) and the
    // property keeps its value; left and top edges are taken as they come.
    void SetLeft(float value);
    void SetTop(float value);
    void SetWidth(float value);
    void SetHeight(float value);
    void Move(float left, float top, float width, float height);

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    bool Visible() const { return visible_; }
    void SetVisible(bool value);

    // Raised after any of the above changed, for the layer that shows the control.
    sigc::signal<void()> signal_appearance_changed;

protected:
    void NotifyAppearance() { signal_appearance_changed.emit(); }

private:
    float left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool enabled_ = true;
    bool visible_ = true;
};

class TextBox : public Control {
public:
    const std::string& Text() const { return text_; }
    // Raises signal_change when the text changes, whether code or the user changed it.
    void SetText(std::string value);

    sigc::signal<void()> signal_change;
    // A key typed into the box, as its character code; handlers run before the box takes it.
    sigc::signal<void(int& key_ascii)> signal_key_press;

private:
    std::string text_;
};

class ComboBox : public Control {
public:
    void AddItem(std::string item);
    const std::vector<std::string>& Items() const { return items_; }
    int ListCount() const { return static_cast<int>(items_.size()); }
    // -1 when nothing is selected.
    int ListIndex() const { return list_index_; }
    // Selecting an item (also from code) raises signal_click; an index out of range is refused
    // with AppError (invalid property value).
    void SetListIndex(int index);
    // The selected item's text; empty when nothing is selected.
    std::string Text() const;

    sigc::signal<void()> signal_click;
    sigc::signal<void()> signal_items_changed;

private:
    std::vector<std::string> items_;
    int list_index_ = -1;
};

class CheckBox : public Control {
public:
    explicit CheckBox(std::string caption = {}) : caption_(std::move(caption)) {}
    const std::string& Caption() const { return caption_; }
    // 0 clear, 1 ticked, 2 grayed.
    int Value() const { return value_; }
    // Raises signal_click when the value changes.
    void SetValue(int value);

    sigc::signal<void()> signal_click;

private:
    std::string caption_;
    int value_ = 0;
};

class Label : public Control {
public:
    explicit Label(std::string caption = {}) : caption_(std::move(caption)) {}
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string value);
    // Asks for the label to be shown with its current caption at once.
    void Refresh() { signal_refresh.emit(); }

    sigc::signal<void()> signal_caption_changed;
    sigc::signal<void()> signal_refresh;

private:
    std::string caption_;
};

class Button : public Control {
public:
    // `accessible_name` is what a screen reader says for the button, when its tooltip would not
    // tell what it does; `keys` names the keys that press it ("Ctrl+S").
    explicit Button(std::string tooltip = {}, std::string accessible_name = {},
                    std::string keys = {})
        : tooltip_(std::move(tooltip)),
          accessible_name_(std::move(accessible_name)),
          keys_(std::move(keys)) {}
    const std::string& ToolTipText() const { return tooltip_; }
    // The tooltip as shown: its text, then the keys in parentheses when there are any.
    std::string ShownToolTip() const {
        return keys_.empty() ? tooltip_ : tooltip_ + " (" + keys_ + ")";
    }
    // The name a screen reader says: its own, else the tooltip's text.
    const std::string& AccessibleName() const {
        return accessible_name_.empty() ? tooltip_ : accessible_name_;
    }
    const std::string& Keys() const { return keys_; }
    // What a press of the enabled button does: raises signal_click. A disabled button ignores it.
    void Click();

    sigc::signal<void()> signal_click;

private:
    std::string tooltip_;
    std::string accessible_name_;
    std::string keys_;
};

}  // namespace vistrel
