#include "base/picture_format.h"

#include <string>

#include "base/text.h"

namespace vistrel {

const PictureFormatInfo* FormatOfExtension(std::string_view extension) {
    const std::string wanted = LowerCase(std::string(extension));
    for (const PictureFormatInfo& info : kPictureFormats) {
        if (LowerCase(std::string(info.list_entry)) == wanted) return &info;
    }
    return nullptr;
}

}  // namespace vistrel
