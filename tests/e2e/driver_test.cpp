// The terminal driver itself, against plain shell commands: what a program
// writes is read back from tmux with its characters, colours and line drawing,
// and what is typed reaches the program as the bytes sent.
#include <gtest/gtest.h>

#include "e2e/tmux_session.h"

TEST(TmuxDriver, ReadsCharactersColoursAndLineDrawing)
{
    if (!tmux_available())
        GTEST_SKIP() << "tmux is not installed";
    TmuxSession t;
    PaneOptions o;
    o.command = "printf '\\033[1;1H\\033(0lqk\\033(B \\033[30;47mHI\\033[0m \\033[1;37mW\\033[0m "
                "\\033[36m\\342\\224\\202\\033[0m\\033[25;80HZ'; exec sleep 30";
    ASSERT_TRUE(t.start(o));
    ASSERT_TRUE(t.wait_for_text("Z", 5000)) << t.text();
    const std::vector<TermRow> cells = t.cells();
    ASSERT_EQ(cells.size(), 25u);
    ASSERT_EQ(cells[0].size(), 80u);
    EXPECT_EQ(cells[0][0].ch, "┌");
    EXPECT_EQ(cells[0][1].ch, "─");
    EXPECT_EQ(cells[0][2].ch, "┐");
    EXPECT_EQ(cells[0][4].ch, "H");
    EXPECT_EQ(cells[0][4].fg, 0);
    EXPECT_EQ(cells[0][4].bg, 7);
    EXPECT_EQ(cells[0][7].ch, "W");
    EXPECT_EQ(cells[0][7].fg, 15); // bold white shows as bright white
    EXPECT_EQ(cells[0][9].ch, "│");
    EXPECT_EQ(cells[0][9].fg, 6);
    EXPECT_EQ(cells[0][9].bg, 0);
    EXPECT_EQ(cells[24][79].ch, "Z");
}

TEST(TmuxDriver, TypesBytesAndResizes)
{
    if (!tmux_available())
        GTEST_SKIP() << "tmux is not installed";
    TmuxSession t;
    PaneOptions o;
    o.rows = 24;
    o.command = "stty raw -echo; head -c 4 | od -An -tx1; stty size; exec sleep 30";
    ASSERT_TRUE(t.start(o));
    ASSERT_EQ(t.format("#{pane_height}"), "24");
    ASSERT_TRUE(t.resize(80, 25));
    t.settle(100, 2000);
    ASSERT_TRUE(t.send_bytes("\x1b[A"));
    ASSERT_TRUE(t.send_named({"a"}));
    ASSERT_TRUE(t.wait_for_text("25 80", 5000)) << t.text();
    EXPECT_NE(t.text().find("1b 5b 41 61"), std::string::npos) << t.text();
    EXPECT_FALSE(t.pane_dead());
}
