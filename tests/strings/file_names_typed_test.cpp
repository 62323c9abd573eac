// Typed names and the names on disk: the console types code page 437, the
// disks hold UTF-8 names.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "strings/file_names.h"
#include "support/console_fixture.h"

using namespace qv;

namespace {

namespace fs = std::filesystem;

TEST(TypedNames, Utf8SpellingOfATypedName)
{
    // The UTF-8 bytes are worked out by hand from the code page's characters.
    const struct {
        const char* typed;
        const char* utf8;
    } cases[] = {
        {"", ""},
        {"SUB", "SUB"},
        {"A B-~!", "A B-~!"},
        {"CAF\x82", "CAF\xc3\xa9"},         // e acute, U+00E9
        {"\x90T\x90", "\xc3\x89T\xc3\x89"}, // E acute, U+00C9
        {"\x81"
         "BER",
         "\xc3\xbc"
         "BER"}, // u diaeresis, U+00FC
        {"STRA\xe1"
         "E",
         "STRA\xc3\x9f"
         "E"},                      // sharp s, U+00DF
        {"\xe3", "\xcf\x80"},       // pi, U+03C0
        {"A\xc9", "A\xe2\x95\x94"}, // double corner, U+2554
        {"\xff", "\xc2\xa0"},       // no-break space, U+00A0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(typed_name_utf8(c.typed), c.utf8);
    }
}

class TypedDirectory : public ::testing::Test {
protected:
    TempDir dir;
    fs::path here() const { return fs::canonical(dir.path()); }
};

TEST_F(TypedDirectory, FoundAsTypedWithoutRegardToCase)
{
    fs::create_directory(here() / "sub");
    EXPECT_EQ(change_to_typed_dir("SUB"), 0);
    EXPECT_EQ(fs::current_path(), here() / "sub");
}

TEST_F(TypedDirectory, ANameBeyondAsciiIsFoundUnderItsUtf8Spelling)
{
    fs::create_directory(here() / "caf\xc3\xa9");
    EXPECT_EQ(change_to_typed_dir("CAF\x82"), 0);
    EXPECT_EQ(fs::current_path(), here() / "caf\xc3\xa9");
}

TEST_F(TypedDirectory, TheNameAsTypedComesFirst)
{
    // A name on disk in the console's own bytes is taken before the UTF-8 one.
    fs::create_directory(here() / "CAF\x82");
    fs::create_directory(here() / "CAF\xc3\xa9");
    EXPECT_EQ(change_to_typed_dir("CAF\x82"), 0);
    EXPECT_EQ(fs::current_path(), here() / "CAF\x82");
}

TEST_F(TypedDirectory, AMissingDirectoryFailsAndStaysPut)
{
    fs::create_directory(here() / "caf\xc3\xa9");
    for (const char* typed : {"NOWHERE", "CAF\x8a", "CAF\xc3\xa9X"}) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(change_to_typed_dir(typed), -1);
        EXPECT_EQ(fs::current_path(), here());
    }
}

} // namespace
