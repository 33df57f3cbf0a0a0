// The window as designed, and the rules that switch controls on and off.
#include "mainwindow/form1.h"

#include <gtest/gtest.h>

#include "support/form_fixture.h"

namespace vistrel {
namespace {

using testing::FormUnderTest;

// Checks a newly built form against its design, then the rules by which one control switches
// another on or off. The design tests read positions, texts and flags from an untouched
// FormUnderTest, reaching each control of the table through a captureless lambda that fits the
// plain function pointer. The rule tests change a text, a list index or a check value and read
// Enabled() right after the setter, so a rule has to take effect before the setter returns. Tests
// share no form; the snapshot button test even builds a new one for each case.
struct DesignedPlace {
    const char* name;
    const Control* (*pick)(const Form1&);
    float left, top, width, height;
};

TEST(Form1DesignTest, ControlsStandWhereDesigned) {
    FormUnderTest t;
    const DesignedPlace table[] = {
        {"TxtURL", [](const Form1& f) -> const Control* { return &f.TxtURL; }, 7, 7, 749, 19},
        {"CboFileType", [](const Form1& f) -> const Control* { return &f.CboFileType; }, 360, 47,
         59, 21},
        {"CboJpegQuality", [](const Form1& f) -> const Control* { return &f.CboJpegQuality; }, 425,
         47, 61, 21},
        {"CmndSnapShot", [](const Form1& f) -> const Control* { return &f.CmndSnapShot; }, 724, 29,
         65, 36},
        {"TxtFolder", [](const Form1& f) -> const Control* { return &f.TxtFolder; }, 7, 47, 346,
         21},
        {"Label2", [](const Form1& f) -> const Control* { return &f.Label2; }, 7, 578, 778, 16},
        {"Label1(1)", [](const Form1& f) -> const Control* { return &f.Label1[1]; }, 7, 29, 85, 13},
        {"Label1(3)", [](const Form1& f) -> const Control* { return &f.Label1[3]; }, 361, 29, 52,
         13},
        {"Label1(4)", [](const Form1& f) -> const Control* { return &f.Label1[4]; }, 425, 30, 58,
         13},
        {"WebBrowser1", [](const Form1& f) -> const Control* { return &f.WebBrowser1; }, 7, 79, 783,
         489},
        {"NavCmd", [](const Form1& f) -> const Control* { return &f.NavCmd; }, 763, 4, 22, 21},
        {"BWidth", [](const Form1& f) -> const Control* { return &f.BWidth; }, 491, 47, 57, 20},
        {"BHeight", [](const Form1& f) -> const Control* { return &f.BHeight; }, 553, 47, 57, 20},
        {"Label1(0)", [](const Form1& f) -> const Control* { return &f.Label1[0]; }, 491, 30, 54,
         13},
        {"Label1(2)", [](const Form1& f) -> const Control* { return &f.Label1[2]; }, 553, 30, 59,
         13},
        {"Check1", [](const Form1& f) -> const Control* { return &f.Check1; }, 619, 27, 98, 22},
        {"Check2", [](const Form1& f) -> const Control* { return &f.Check2; }, 619, 49, 98, 22},
        {"Text1", [](const Form1& f) -> const Control* { return &f.Text1; }, 80, 28, 56, 18},
    };
    // The floats are compared exactly, which works because whole numbers this small have exact
    // float values: a control off by a fraction of a unit fails. EXPECT rather than ASSERT lets
    // one run list all the misplaced controls.
    for (const auto& row : table) {
        const Control& c = *row.pick(t.form);
        EXPECT_EQ(c.Left(), row.left) << row.name;
        EXPECT_EQ(c.Top(), row.top) << row.name;
        EXPECT_EQ(c.Width(), row.width) << row.name;
        EXPECT_EQ(c.Height(), row.height) << row.name;
    }
}

// Both lists are still empty at this stage, so a test that needs entries has to add them itself,
// as the quality list test below does.
TEST(Form1DesignTest, StateBeforeStartUp) {
    FormUnderTest t;
    const Form1& f = t.form;
    EXPECT_EQ(f.TxtURL.Text(), "http://");
    EXPECT_EQ(f.CboFileType.ListCount(), 0);
    EXPECT_EQ(f.CboJpegQuality.ListCount(), 0);
    EXPECT_TRUE(f.CboJpegQuality.Enabled());
    EXPECT_TRUE(f.CmndSnapShot.Enabled());
    EXPECT_TRUE(f.BWidth.Text().empty());
    EXPECT_TRUE(f.BHeight.Text().empty());
    EXPECT_FALSE(f.BWidth.Enabled());
    EXPECT_FALSE(f.BHeight.Enabled());
    EXPECT_EQ(f.Check1.Value(), 0);
    EXPECT_EQ(f.Check2.Value(), 0);
    EXPECT_TRUE(f.Label2.Caption().empty());
    EXPECT_FALSE(f.Text1.Visible());
    EXPECT_FALSE(f.Text1.Text().empty());
    EXPECT_EQ(f.CmndSnapShot.ToolTipText(), "Vistrel !!");
    EXPECT_EQ(f.NavCmd.ToolTipText(), "Navigate");
    // The position in this array is the index in Label1, which is not the order on screen:
    // Label1[1] "Save_Path" stands at left 7, Label1[0] "Doc_Width" at 491.
    const char* captions[] = {"Doc_Width", "Save_Path", "Doc_Height", "File_Type", "Quality"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(f.Label1[i].Caption(), captions[i]) << i;
    EXPECT_EQ(f.Check1.Caption(), "Grab V.ScrollBar");
    EXPECT_EQ(f.Check2.Caption(), "Custom Img Size");
    EXPECT_EQ(f.VscrlWidth, 0);
    EXPECT_EQ(f.FCopy, 0);
}

TEST(InputRulesTest, SnapshotButtonNeedsAddressAndFolder) {
    struct Case {
        const char* url;
        const char* folder;
        bool enabled;
    };
    const Case cases[] = {
        {"http://", "/tmp", true}, {"", "/tmp", false}, {"http://", "", false},
        {"", "", false},           {" ", " ", true},
    };
    for (const auto& c : cases) {
        FormUnderTest t;
        // The folder first gets a text that no case uses, so setting the case's folder below is a
        // real change each time, also when that folder is empty.
        t.form.TxtFolder.SetText("x");
        t.form.TxtURL.SetText(c.url);
        t.form.TxtFolder.SetText(c.folder);
        EXPECT_EQ(t.form.CmndSnapShot.Enabled(), c.enabled)
            << '"' << c.url << "\" \"" << c.folder << '"';
    }
}

TEST(InputRulesTest, QualityListOnlyForTheSecondFileType) {
    FormUnderTest t;
    for (const char* type : {".BMP", ".JPG", ".PNG"}) t.form.CboFileType.AddItem(type);
    // One form runs through all the steps, so the list is switched off, stays off over three
    // indexes, -1 (nothing selected) among them, and comes back on at the end.
    const std::pair<int, bool> cases[] = {
        {1, true}, {0, false}, {2, false}, {-1, false}, {1, true}};
    for (const auto& [index, enabled] : cases) {
        t.form.CboJpegQuality.SetListIndex(-1);
        t.form.CboFileType.SetListIndex(index);
        EXPECT_EQ(t.form.CboJpegQuality.Enabled(), enabled) << index;
    }
}

// The text is set while the boxes are still disabled, as designed, and has to survive two rounds
// of switching on and off. Any value but 0 counts as ticked, hence the step with 2.
TEST(InputRulesTest, CustomSizeEnablesSizeBoxesAndKeepsTheirText) {
    FormUnderTest t;
    t.form.BWidth.SetText("1024");
    for (int value : {1, 0, 2, 0}) {
        t.form.Check2.SetValue(value);
        EXPECT_EQ(t.form.BWidth.Enabled(), value != 0) << value;
        EXPECT_EQ(t.form.BHeight.Enabled(), value != 0) << value;
    }
    EXPECT_EQ(t.form.BWidth.Text(), "1024");
}

}  // namespace
}  // namespace vistrel
