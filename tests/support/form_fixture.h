#pragma once

#include "mainwindow/form1.h"
#include "support/fake_browser.h"
#include "support/fake_shell.h"

namespace vistrel::testing {

// The window's rules over a fake browser and a recording toolkit.
struct FormUnderTest {
    FakeBrowser browser;
    FakeShell shell;
    Form1 form{browser, shell};
};

}  // namespace vistrel::testing
