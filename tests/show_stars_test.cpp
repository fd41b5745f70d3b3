// The star field: placement, the three layers' drift, the wrap to column 10.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/pixels.h"
#include "intro/stars.h"
#include "platform/host.h"
#include "platform/runtime.h"

namespace {

class StarsTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::reset();
        InitGraphics();
        std::memset(VgaPage, 99, PageBytes);
        std::memset(BackPage, 55, PageBytes);
        // Every star far from the others, on a row of its own.
        for (int n = 0; n < StarCount; ++n) stars[n] = {int16_t(100), int16_t(120 + n)};
    }
    static uint8_t Screen(int x, int y) { return VgaPage[x + 320 * y]; }
    Star stars[StarCount] = {};
};

TEST_F(StarsTest, InitStarsDrawsYBeforeXForEveryStarAndDrawsNothing) {
    InitStars(stars, 79, 120);
    pc::random_reset();
    for (int n = 0; n < StarCount; ++n) {
        const int y = 120 + pc::random_below(79);
        const int x = pc::random_below(320);
        EXPECT_EQ(stars[n].y, y) << "star " << n + 1;
        EXPECT_EQ(stars[n].x, x) << "star " << n + 1;
    }
    for (int i = 0; i < PageBytes; ++i) ASSERT_EQ(VgaPage[i], 99);
}

TEST_F(StarsTest, WithTheShowsArgumentsTheStarsLieOnRows120To198) {
    for (int run = 0; run < 20; ++run) {  // the generator goes on from run to run here
        InitStars(stars, 79, 120);
        for (const Star& s : stars) {
            EXPECT_GE(s.y, 120);
            EXPECT_LE(s.y, 198);
            EXPECT_GE(s.x, 0);
            EXPECT_LE(s.x, 319);
        }
    }
}

TEST_F(StarsTest, EveryRunStartsWithTheSameStars) {
    pc::random_reset();
    InitStars(stars, 79, 120);
    Star first[StarCount];
    std::memcpy(first, stars, sizeof first);
    pc::reset();
    InitStars(stars, 79, 120);
    EXPECT_EQ(0, std::memcmp(first, stars, sizeof first));
}

// One frame for a star of each layer, from a given column.
TEST_F(StarsTest, OneFrameMovesEachLayerByItsStepOrWrapsItToColumnTen) {
    struct Case {
        int star;  // 1 to 45
        int16_t from;
        int16_t to;
        bool drawn;
        uint8_t color;
    };
    const Case cases[] = {
        {1, 100, 101, true, 216},  {16, 100, 102, true, 208}, {31, 100, 103, true, 196},
        {1, 305, 306, true, 216},  {16, 305, 307, true, 208}, {31, 305, 308, true, 196},
        {5, 306, 10, false, 0},    {20, 307, 10, false, 0},   {45, 319, 10, false, 0},
        {1, 0, 1, true, 216},      {31, 10, 13, true, 196},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "star " << c.star << " from " << c.from);
        SetUp();
        Star& s = stars[c.star - 1];
        s.x = c.from;
        const int y = s.y;
        MoveStars(stars);
        EXPECT_EQ(s.x, c.to);
        EXPECT_EQ(s.y, y);
        EXPECT_EQ(Screen(c.from, y), 0);  // erased
        EXPECT_EQ(Screen(c.to, y), c.drawn ? c.color : 99);
    }
}

TEST_F(StarsTest, AStarDrawnPastTheWrapColumnIsErasedThereAndAtColumnTenNext) {
    Star& s = stars[30];  // layer 3
    s.x = 305;
    MoveStars(stars);
    EXPECT_EQ(Screen(308, s.y), 196);
    MoveStars(stars);  // found at 308: erased, back to 10, not drawn
    EXPECT_EQ(Screen(308, s.y), 0);
    EXPECT_EQ(s.x, 10);
    EXPECT_EQ(Screen(10, s.y), 99);
    MoveStars(stars);  // colour 0 at column 10, although nothing was drawn there
    EXPECT_EQ(Screen(10, s.y), 0);
    EXPECT_EQ(Screen(13, s.y), 196);
}

TEST_F(StarsTest, WhereTwoStarsMeetTheLaterOneWins) {
    // Layer 1 reaches column 21 first; layer 2's star lands there after it.
    stars[0] = {20, 150};
    stars[15] = {19, 150};
    MoveStars(stars);
    EXPECT_EQ(Screen(21, 150), 208);
    // A later star's erase clears what an earlier one has just drawn.
    SetUp();
    stars[0] = {20, 150};
    stars[1] = {21, 150};
    MoveStars(stars);
    EXPECT_EQ(Screen(21, 150), 0);
    EXPECT_EQ(Screen(22, 150), 216);
}

TEST_F(StarsTest, AfterAFrameTheBackPageIsTheDrawPageAndTheColourIsOne) {
    for (bool toBack : {false, true}) {
        SelectDrawPage(toBack);
        SetColor(77);
        MoveStars(stars);
        EXPECT_EQ(DrawPage, BackPage);
        EXPECT_TRUE(DrawOnBack);
        EXPECT_EQ(CurrentColor, 1);
    }
    for (int i = 0; i < PageBytes; ++i) ASSERT_EQ(BackPage[i], 55);  // stars go to the screen only
}

TEST_F(StarsTest, AfterTheirFirstWrapTheLayersKeepToTheirColumns) {
    InitStars(stars, 79, 120);
    std::vector<std::vector<bool>> seen(3, std::vector<bool>(320, false));
    for (int frame = 0; frame < 700; ++frame) {
        MoveStars(stars);
        if (frame < 310) continue;  // every star has wrapped once by now
        for (int n = 0; n < StarCount; ++n)
            if (stars[n].x != 10) seen[size_t(n / 15)][size_t(stars[n].x)] = true;
    }
    for (int x = 0; x < 320; ++x) {
        EXPECT_EQ(seen[0][size_t(x)], x >= 11 && x <= 306) << "layer 1 column " << x;
        EXPECT_EQ(seen[1][size_t(x)], x >= 12 && x <= 306 && x % 2 == 0) << "layer 2 column " << x;
        EXPECT_EQ(seen[2][size_t(x)], x >= 13 && x <= 307 && (x - 10) % 3 == 0) << "layer 3 column " << x;
    }
}

}  // namespace
