// String helpers: heap copies, repeated characters, centring on the cursor's
// row, appending a character, and the out-of-memory reports.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "strings/str_helpers.h"
#include "support/console_fixture.h"
#include "support/program_state.h"

using namespace qv;

#if defined(__SANITIZE_ADDRESS__)
#define QV_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define QV_UNDER_SANITIZER 1
#endif
#endif

namespace {

using StrTest = ConsoleTest;

TEST(StrHelpers, MallocStringCopiesIntoTheSlot)
{
    char* slot = nullptr;
    char* copy = MALLOC_STRING(&slot, "Save To");
    HeapString owner(copy);
    EXPECT_EQ(copy, slot);
    EXPECT_STREQ(copy, "Save To");

    char* empty_slot = nullptr;
    HeapString empty(MALLOC_STRING(&empty_slot, ""));
    EXPECT_STREQ(empty.get(), "");
    EXPECT_EQ(empty.get(), empty_slot);
}

TEST(StrHelpers, StringOfChar)
{
    EXPECT_STREQ(STRING_OF_CHAR('x', 0), "");
    EXPECT_STREQ(STRING_OF_CHAR('-', 5), "-----");
    EXPECT_EQ(std::strlen(STRING_OF_CHAR(' ', 300)), 300u);
    // A negative count cannot write in front of the buffer.
    EXPECT_STREQ(STRING_OF_CHAR('x', -3), "");
    // The buffer is replaced on each call: a caller copies the first result.
    const std::string first = STRING_OF_CHAR('a', 3);
    const char* second = STRING_OF_CHAR('b', 2);
    EXPECT_EQ(first, "aaa");
    EXPECT_STREQ(second, "bb");
}

TEST(StrHelpers, StrcatChar)
{
    char buffer[8] = "ab";
    EXPECT_EQ(STRCAT_CHAR(buffer, 'c'), buffer);
    EXPECT_STREQ(buffer, "abc");
    STRCAT_CHAR(buffer, '\0');
    EXPECT_STREQ(buffer, "abc");
    char empty[2] = "";
    EXPECT_STREQ(STRCAT_CHAR(empty, 'z'), "z");
}

TEST_F(StrTest, CenterStringColumns)
{
    struct Case {
        int left, right; // window columns (rows 3 to 6)
        int length;      // string length
        int start_x;     // window column where the text starts
    } cases[] = {
        {1, 80, 20, 31}, {1, 80, 0, 41},   {1, 80, 1, 40},  {1, 80, 79, 1}, {1, 80, 80, 1},
        {1, 80, 81, 1},  {1, 80, 90, 1},   {1, 80, 14, 34}, {10, 19, 3, 4}, {10, 19, 4, 4},
        {10, 19, 10, 1}, {24, 55, 14, 10}, {24, 55, 28, 3}, {40, 40, 1, 1}, {40, 40, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << "-" << c.right << " length " << c.length);
        console_reset();
        WINDOW(c.left, 3, c.right, 6);
        const std::string text(static_cast<size_t>(c.length), 'T');
        GOTOXY(1, 2);
        CENTER_STRING(text.c_str());
        const int width = c.right - c.left + 1;
        const int first_screen_x = c.left + c.start_x - 1;
        if (c.length == 0) {
            EXPECT_EQ(WHEREX(), c.start_x);
            EXPECT_EQ(WHEREY(), 2);
            EXPECT_EQ(con.row_text(4), std::string(80, ' '));
        } else if (c.length <= width) {
            EXPECT_EQ(con.row_text(4, first_screen_x, first_screen_x + c.length - 1), text);
            if (first_screen_x > 1) {
                EXPECT_EQ(con.ch(first_screen_x - 1, 4), ' ');
            }
            if (first_screen_x + c.length <= 80) {
                EXPECT_EQ(con.ch(first_screen_x + c.length, 4), ' ');
            }
        } else {
            // Too long: from the left edge, wrapped by the console.
            EXPECT_EQ(con.row_text(4, c.left, c.right),
                      std::string(static_cast<size_t>(width), 'T'));
            EXPECT_EQ(con.ch(c.left, 5), 'T');
        }
    }
}

TEST_F(StrTest, CenterStringReturnsToColumnOneAndClearsNothing)
{
    WINDOW(1, 1, 80, 25);
    GOTOXY(1, 5);
    CPUTS(std::string(80 - 1, 'x').c_str());
    GOTOXY(60, 5); // middle of the row
    CENTER_STRING("Quorvex");
    EXPECT_EQ(WHEREY(), 5);
    EXPECT_EQ(WHEREX(), 37 + 7) << "the cursor ends just behind the text";
    std::string expected(79, 'x');
    expected.replace(36, 7, "Quorvex");
    EXPECT_EQ(con.row_text(5, 1, 79), expected);
}

TEST_F(StrTest, CenterStringUsesTheCurrentAttribute)
{
    TEXTATTR(0x1E);
    GOTOXY(1, 2);
    CENTER_STRING("ab");
    EXPECT_EQ(con.attr(40, 2), 0x1E);
    EXPECT_EQ(con.attr(41, 2), 0x1E);
    EXPECT_EQ(con.attr(42, 2), 0x07);
}

#ifndef QV_UNDER_SANITIZER
// Leaves the heap with no room for a block of `bytes`, keeping only small,
// scattered holes for the report to be written with.
void exhaust_heap()
{
    struct rlimit limit {};
    getrlimit(RLIMIT_AS, &limit);
    // Limit the address space to what is in use plus a little.
    FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1)
        std::abort();
    std::fclose(statm);
    limit.rlim_cur = pages * 4096 + 64UL * 1024 * 1024;
    setrlimit(RLIMIT_AS, &limit);
    static std::vector<void*> held;
    held.reserve(1 << 16);
    for (;;) {
        void* p = std::malloc(4000);
        if (p == nullptr || held.size() == held.capacity())
            break;
        held.push_back(p);
    }
    // Holes of 4000 bytes: room for the report, none for a large block.
    for (size_t i = 0; i + 2 < held.size() && i < 400; i += 2)
        std::free(held[i]);
}

TEST_F(StrTest, MallocStringOutOfMemoryIsFatal)
{
    EXPECT_EXIT(
        {
            const std::string big(200 * 1024, 'x');
            exhaust_heap();
            char* slot = nullptr;
            MALLOC_STRING(&slot, big.c_str());
        },
        ::testing::ExitedWithCode(1),
        "Error in malloc in function malloc_string - out of memory\\?");
}

TEST_F(StrTest, StringOfCharOutOfMemoryIsFatal)
{
    EXPECT_EXIT(
        {
            STRING_OF_CHAR('x', 0);
            exhaust_heap();
            STRING_OF_CHAR('x', 32767);
        },
        ::testing::ExitedWithCode(1), "Error in malloc in function string_of_char - aborting");
}
#endif

} // namespace
