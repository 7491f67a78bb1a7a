/*
 * Tests the string helpers for settings and file paths: NormalizePath adds the separator that fits
 * the text, ChangeFilePath moves a file name to another folder, and GetNextStrValue and
 * GetPrevStrValue cut off the first or last part of a delimited text, leaving the rest in their
 * argument.
 */
#include <gtest/gtest.h>

#include "common/PathHelpers.h"

namespace {

// A path containing "/" gets "/", others get "\\". A single letter is taken as a drive and gets
// ":\\", but "1" is not a letter; "C:" stays as it is and empty stays empty.
TEST(PathHelpers, NormalizePath) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"General", "General\\"},
        {"General\\", "General\\"},
        {"/var/lib", "/var/lib/"},
        {"/var/lib/", "/var/lib/"},
        {"C:", "C:"},
        {"c", "c:\\"},
        {"1", "1\\"},
        {"a/b\\c", "a/b\\c/"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(NormalizePath(path), expected) << path;
    EXPECT_EQ(ChangeFilePath("/old/place/task.ini", "/new"), "/new/task.ini");
    EXPECT_EQ(ChangeFilePath("task.ini", "Folder"), "Folder\\task.ini");
}

// A leading delimiter yields an empty first part and a trailing one an empty last part, with the
// rest left without that delimiter.
TEST(PathHelpers, NextAndPrevValues) {
    struct Case {
        std::string text;
        std::string next, nextRest;  // GetNextStrValue
        std::string prev, prevRest;  // GetPrevStrValue
    };
    const Case cases[] = {
        {"GUIOptions\\Sub\\Name", "GUIOptions", "Sub\\Name", "Name", "GUIOptions\\Sub"},
        {"Name", "Name", "", "Name", ""},
        {"", "", "", "", ""},
        {"\\Lead", "", "Lead", "Lead", ""},
        {"Trail\\", "Trail", "", "", "Trail"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(GetNextStrValue(text, "\\"), c.next) << c.text;
        EXPECT_EQ(text, c.nextRest) << c.text;
        text = c.text;
        EXPECT_EQ(GetPrevStrValue(text, "\\"), c.prev) << c.text;
        EXPECT_EQ(text, c.prevRest) << c.text;
    }
    // The delimiter may be several characters long. Both calls work on the same text: "a" leaves
    // "b::c", then "c" leaves "b".
    std::string text = "a::b::c";
    EXPECT_EQ(GetNextStrValue(text, "::"), "a");
    EXPECT_EQ(GetPrevStrValue(text, "::"), "c");
    EXPECT_EQ(text, "b");
}

}  // namespace
