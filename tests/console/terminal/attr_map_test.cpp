// PC attributes on terminals with 16, 8 and no colours.
#include <gtest/gtest.h>

#include <set>

#include "console/terminal/attr_map.h"

using namespace qv;

namespace {

TEST(AttrMap, PcColoursInPcOrder)
{
    // black, blue, green, cyan, red, magenta, brown, light grey
    const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int pc = 0; pc < 8; ++pc)
        EXPECT_EQ(pc_to_ansi(pc), ansi[pc]) << pc;
}

TEST(AttrMap, ByDepth)
{
    using D = ColorDepth;
    const struct {
        int attr;
        D depth;
        TermAttr want;
    } cases[] = {
        // fg, bg, bold, reverse, blink
        {0x07, D::Sixteen, {7, 0, false, false, false}},
        {0x1E, D::Sixteen, {11, 4, false, false, false}}, // yellow on blue
        {0x0F, D::Sixteen, {15, 0, false, false, false}},
        {0x09, D::Sixteen, {12, 0, false, false, false}}, // light blue
        {0x70, D::Sixteen, {0, 7, false, false, false}},
        {0xCE, D::Sixteen, {11, 1, false, false, true}}, // blink, yellow on red
        {0x1E, D::Eight, {3, 4, true, false, false}},    // bright by bold
        {0x0F, D::Eight, {7, 0, true, false, false}},
        {0x34, D::Eight, {1, 6, false, false, false}},
        {0x07, D::None, {-1, -1, false, false, false}},
        {0x0F, D::None, {-1, -1, true, false, false}},
        {0x70, D::None, {-1, -1, false, true, false}}, // light background: reverse
        {0x30, D::None, {-1, -1, false, true, false}},
        {0x20, D::None, {-1, -1, false, true, false}},
        {0x60, D::None, {-1, -1, false, true, false}},
        {0x17, D::None, {-1, -1, false, false, false}}, // dark backgrounds stay
        {0x47, D::None, {-1, -1, false, false, false}},
        {0xF0, D::None, {-1, -1, false, true, true}},
    };
    for (const auto& c : cases) {
        const TermAttr t = map_attribute(static_cast<uint8_t>(c.attr), c.depth);
        EXPECT_EQ(t, c.want) << std::hex << c.attr << " depth " << static_cast<int>(c.depth);
    }
}

TEST(AttrMap, PairsAreDistinctAndFit)
{
    for (ColorDepth d : {ColorDepth::Eight, ColorDepth::Sixteen}) {
        std::set<int> pairs;
        std::set<std::pair<int, int>> colours;
        for (int a = 0; a < 128; ++a) {
            const TermAttr t = map_attribute(static_cast<uint8_t>(a), d);
            const int p = color_pair_index(t, d);
            EXPECT_GE(p, 0);
            EXPECT_LT(p, color_pairs_needed(d));
            if (colours.insert({t.fg, t.bg}).second) {
                EXPECT_TRUE(pairs.insert(p).second) << "pair " << p << " used twice";
            }
        }
        // With 8 colours white on black is pair 0; with 16 pair 0 is left to
        // the terminal's default colours and never drawn with.
        if (d == ColorDepth::Eight)
            EXPECT_EQ(color_pair_index(map_attribute(0x07, d), d), 0);
        else
            EXPECT_NE(color_pair_index(map_attribute(0x07, d), d), 0);
    }
    EXPECT_EQ(color_pair_index(map_attribute(0x1E, ColorDepth::None), ColorDepth::None), 0);
}

} // namespace
