// Pages, modes and retrace of the 320x200 mode with 256 colours.
#pragma once
#include <cstdint>

constexpr int PageWidth = 320;
constexpr int PageHeight = 200;
constexpr int PageBytes = 64000;

// A page is 64000 bytes, pixel (x, y) at x + 320 * y.
using PagePtr = uint8_t*;

extern PagePtr BackPage;   // the page in main memory
extern PagePtr VgaPage;    // display memory
extern PagePtr DrawPage;   // whichever of the two the drawing routines use
extern bool PageFlipOn;
extern bool DrawOnBack;

void InitGraphics();
void SetGraphicsMode();
void SetTextMode();
void SelectDrawPage(bool toBack);
void SetPageFlip(bool on);
void ExchangePages();
void CopyVgaToBack();
void CopyBackToVga();
void WaitRetrace();
void WaitRetraceStart();
