// What the engine's error message of a failed script tells of where it failed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/webkit_script.h"

namespace vistrel {
namespace {

TEST(ReadScriptErrorTest, TakesTheLineAndColumnAfterTheSourceAddress) {
    struct Case {
        std::string text;
        int line;
        int column;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"file:///tmp/page.html:3:9: ReferenceError: Can't find variable: nosuch", 3, 9,
         "ReferenceError: Can't find variable: nosuch"},
        {"file:///tmp/page.html:1: SyntaxError: Unexpected token '='", 1, 0,
         "SyntaxError: Unexpected token '='"},
        // A port is no line: it is not followed by ": ".
        {"http://127.0.0.1:8080/a:12:4: Error: boom", 12, 4, "Error: boom"},
        {"http://127.0.0.1:8080:12:4: Error: 1:2: not a place", 12, 4, "Error: 1:2: not a place"},
        {"Error: multi\nline", 0, 0, "Error: multi\nline"},
        {"Unsupported result type", 0, 0, "Unsupported result type"},
        {"", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ScriptError error = ReadScriptError(c.text);
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.column, c.column);
        EXPECT_EQ(error.message, c.message);
    }
}

}  // namespace
}  // namespace vistrel
