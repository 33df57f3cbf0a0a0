/*
 * Looks up rows of the constant format table by list position or extension; the pointers returned
 * stay valid for the whole run.
 */
#include "base/picture_format.h"

#include <string>

#include "base/text.h"

namespace vistrel {

const PictureFormatInfo* FormatAtListIndex(int index) {
    if (index < 0 || index >= static_cast<int>(kPictureFormats.size())) return nullptr;
    return &kPictureFormats[static_cast<std::size_t>(index)];
}

// The table's entries are upper case, so both sides are lowered; ".jpeg" matches none.
const PictureFormatInfo* FormatOfExtension(std::string_view extension) {
    const std::string wanted = LowerCase(std::string(extension));
    for (const PictureFormatInfo& info : kPictureFormats) {
        if (LowerCase(std::string(info.list_entry)) == wanted) return &info;
    }
    return nullptr;
}

}  // namespace vistrel
