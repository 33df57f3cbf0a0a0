#pragma once

#include <string>

#include "mainwindow/form1.h"
#include "support/fake_browser.h"
#include "support/fake_shell.h"

namespace vistrel::testing {

// The window's rules over a fake browser and a recording toolkit.
struct FormUnderTest {
    FakeBrowser browser;
    FakeShell shell;
    Form1 form{browser, shell};

    // The lists filled and chosen as at start-up (JPEG quality 80, BMP), pictures going into
    // `folder`, and the window laid out: ready for a snapshot.
    void ReadyForSnapshots(const std::string& folder) {
        for (const char* q : {"60", "70", "80", "90", "100"}) form.CboJpegQuality.AddItem(q);
        form.CboJpegQuality.SetListIndex(2);
        for (const char* type : {".BMP", ".JPG", ".PNG"}) form.CboFileType.AddItem(type);
        form.CboFileType.SetListIndex(0);
        form.TxtFolder.SetText(folder);
        form.Form_Resize();
    }
};

}  // namespace vistrel::testing
