// The rules that switch controls on and off.
#include "base/picture_format.h"
#include "mainwindow/form1.h"

namespace vistrel {

void Form1::EnableSnapShot() {
    // The snapshot keeps its button disabled until it has ended, whatever is typed meanwhile.
    if (capturing_) return;
    CmndSnapShot.SetEnabled(!TxtURL.Text().empty() && !TxtFolder.Text().empty());
}

void Form1::TxtURL_Change() { EnableSnapShot(); }

void Form1::TxtFolder_Change() { EnableSnapShot(); }

void Form1::CboFileType_Click() {
    const PictureFormatInfo* format = FormatAtListIndex(CboFileType.ListIndex());
    CboJpegQuality.SetEnabled(format != nullptr && format->uses_quality);
}

void Form1::Check2_Click() {
    const bool custom = Check2.Value() != 0;
    BWidth.SetEnabled(custom);
    BHeight.SetEnabled(custom);
}

}  // namespace vistrel
