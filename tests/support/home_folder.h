#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace vistrel::testing {

// Points HOME somewhere else (or unsets it) for the lifetime of the object.
class HomeFolder {
public:
    explicit HomeFolder(const std::optional<std::string>& value) {
        if (const char* old = std::getenv("HOME")) saved_ = old;
        if (value) {
            setenv("HOME", value->c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }
    ~HomeFolder() {
        if (saved_) {
            setenv("HOME", saved_->c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }
    HomeFolder(const HomeFolder&) = delete;
    HomeFolder& operator=(const HomeFolder&) = delete;

private:
    std::optional<std::string> saved_;
};

}  // namespace vistrel::testing
