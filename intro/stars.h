// The star field: 45 stars in three layers drifting right over the lower
// part of the screen, drawn straight onto the VgaPage.
#pragma once
#include <cstdint>

struct Star {
    int16_t x;
    int16_t y;
};

constexpr int StarCount = 45;
constexpr int StarsPerLayer = 15;

// Star n (1 to 45) is Stars[n - 1]; stars 1-15 are layer 1, 16-30 layer 2,
// 31-45 layer 3.
extern Star Stars[StarCount];

// Places the stars: for each star in turn y := first + a random number below
// `rows`, then x := a random number below 320. Draws nothing.
void InitStars(Star (&stars)[StarCount], int16_t rows, int16_t first);
// One frame of the drift: each star is erased, moved by its layer's step and
// drawn again, or sent back to column 10 once it has reached 306. Ends with
// the BackPage as the DrawPage and colour 1.
void MoveStars(Star (&stars)[StarCount]);
