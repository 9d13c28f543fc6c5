// Steps of the layer merger, exposed for the tests and the benchmark: each
// composes into the page it is given (W x H RGB565 pixels, 32-bit aligned).
#pragma once

#include "graphics/layers.h"

// Steps 1 to 4 of merge_layers (everything but the flip and the show).
void merge_layers_compose(U16 *pPage);
// Dirty rectangles, then the button overlay.
void merge_layers_dirtystd(U16 *pPage);
// The whole screen with the button overlay.
void merge_layers_std(U16 *pPage);
// Turned by 180 degrees: dirty rectangles / the whole screen, no overlay.
void merge_layers_dirtyflip(U16 *pPage);
void merge_layers_flipped(U16 *pPage);
// DirtyRectFlip, ElementFlip, then the display driver's lcd_swap.
void flip_buffers(void);

// Hot-area outlines into the given page.
void HotAreaDrawDebugPage(U16 *pPage);

// Resets the dirty rectangles, the elements and the merger state to their
// state at start (tests only; the program never calls it).
void LayersResetForTest(void);
void DirtyRectResetForTest(void);
void ElementResetForTest(void);
