// The editor script's language, without a display.

#include "tools/host/EditorScript.h"

#include <gtest/gtest.h>

TEST(EditorScript, ParsesEveryActionWithItsArguments) {
    const std::string text = "# a comment\n"
                             "wait 200\n"
                             "coords device\n"
                             "move 10 20\n"
                             "down\n"
                             "up 3\n"
                             "click 5 6 3\n"
                             "drag 1 2 3 4 250\n"
                             "wheel 100 120 -2 h\n"
                             "key ctrl+z\n"
                             "type Hello  world\n"
                             "screenshot /tmp/out.png\n"
                             "param Band 1 Gain\n"
                             "\n"
                             "quit\n";
    std::vector<EditorScriptStep> steps;
    std::string error;
    ASSERT_TRUE(EditorScript::parse(text, steps, error)) << error;
    ASSERT_EQ(steps.size(), 13u);
    EXPECT_EQ(steps[0].kind, EditorScriptStep::Wait);
    EXPECT_EQ(steps[0].numbers, std::vector<double>{200});
    EXPECT_EQ(steps[1].text, "device");
    EXPECT_EQ(steps[3].numbers.size(), 0u);
    EXPECT_EQ(steps[5].numbers, (std::vector<double>{5, 6, 3}));
    EXPECT_EQ(steps[6].numbers, (std::vector<double>{1, 2, 3, 4, 250}));
    EXPECT_TRUE(steps[7].horizontal);
    EXPECT_EQ(steps[7].numbers[2], -2);
    EXPECT_EQ(steps[8].text, "ctrl+z");
    EXPECT_EQ(steps[9].text, "Hello  world");
    EXPECT_EQ(steps[11].text, "Band 1 Gain");
    EXPECT_EQ(steps[12].kind, EditorScriptStep::Quit);
    EXPECT_EQ(steps[12].line, 15);
}

// The name may contain spaces and runs up to the state word. The three numbers follow from that
// word and the colour: mapped gives 0, 1, playing gives 1, 2, unmapped gives 0, 0, and none gives
// 1, 0. The colour comes last as a number, or as -1 when it is absent. A six-digit colour gains a
// full FF alpha, so #3040C0 becomes 0xFF3040C0, while eight digits are taken as they stand.
TEST(EditorScript, IndicationsNameParameterStateAndColour) {
    const std::string text = "indicate Band 1 Gain mapped\n"
                             "indicate Band 1 Gain  playing #3040C0\n"
                             "indicate Output Gain unmapped #80102030\n"
                             "indicate Band 2 Q none\n";
    std::vector<EditorScriptStep> steps;
    std::string error;
    ASSERT_TRUE(EditorScript::parse(text, steps, error)) << error;
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].kind, EditorScriptStep::Indicate);
    EXPECT_EQ(steps[0].text, "Band 1 Gain");
    EXPECT_EQ(steps[0].numbers, (std::vector<double>{0, 1, -1}));
    EXPECT_EQ(steps[1].text, "Band 1 Gain");
    EXPECT_EQ(steps[1].numbers, (std::vector<double>{1, 2, double(0xFF3040C0u)}));
    EXPECT_EQ(steps[2].text, "Output Gain");
    EXPECT_EQ(steps[2].numbers, (std::vector<double>{0, 0, double(0x80102030u)}));
    EXPECT_EQ(steps[3].numbers, (std::vector<double>{1, 0, -1}));
}

TEST(EditorScript, MalformedLinesAreNamedByNumber) {
    const std::pair<const char*, const char*> cases[] = {
        {"wait\n", "line 1: expected wait MS"},
        {"wait 1\nmove 1\n", "line 2: expected move X Y"},
        {"jump 1 2\n", "line 1: unknown action 'jump'"},
        {"click 1 2 12\n", "line 1: a button is 1 to 9"},
        {"wait -5\n", "line 1: a time must be 0 to 600000 ms"},
        {"wheel 1 2 1.5\n", "line 1: wheel notches are whole numbers from -100 to 100"},
        {"wheel 1 2 3 v\n", "line 1: expected wheel X Y NOTCHES [h]"},
        {"coords inches\n", "line 1: coords is logical or device, not 'inches'"},
        {"key\n", "line 1: key needs an argument"},
        {"move 1 nan\n", "line 1: expected move X Y"},
        {"indicate playing\n", "line 1: expected indicate NAME STATE [#RRGGBB]"},
        {"indicate Gain #102030\n", "line 1: expected indicate NAME STATE [#RRGGBB]"},
        {"indicate Gain flashing\n",
         "line 1: an indication is mapped, unmapped, none, present, playing, recording or overriding, not "
         "'flashing'"},
        {"indicate Gain mapped #12345\n", "line 1: a colour is #RRGGBB or #AARRGGBB, not '#12345'"},
        {"indicate Gain mapped #GG0000\n", "line 1: a colour is #RRGGBB or #AARRGGBB, not '#GG0000'"},
    };
    for (const auto& [text, message] : cases) {
        std::vector<EditorScriptStep> steps;
        std::string error;
        EXPECT_FALSE(EditorScript::parse(text, steps, error)) << text;
        EXPECT_EQ(error, message) << text;
    }
    std::vector<EditorScriptStep> steps;
    std::string error;
    // Loading a file that cannot be read fails with a message that names the problem and does not
    // parse anything.
    EXPECT_FALSE(EditorScript::load("/nonexistent/script.txt", steps, error));
    EXPECT_NE(error.find("cannot read the script"), std::string::npos);
}
