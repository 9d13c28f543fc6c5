// Text from arbitrary bytes: the UTF-8 decoder and the font engine's layout
// and drawing, in every font, at sizes, alignments, spacings and boxes taken
// from the input, including boxes that reach off the screen.
#include <stdint.h>
#include <string.h>

#include <string>

#include "graphics/ftf.h"
#include "graphics/ftf_internal.h"
#include "graphics/layers.h"
#include "graphics/text.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gScreenWidth = 320;
    gScreenHeight = 240;
    DirtyRectInit();
    FTFInit(gpaFreetypeFontData, 3);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 12) return 0;
    FTF_TEXTBOX_T box;
    box.Rect.Left = (int8_t)data[0] * 4;
    box.Rect.Top = (int8_t)data[1] * 4;
    box.Rect.Right = box.Rect.Left + data[2] * 2;
    box.Rect.Bottom = box.Rect.Top + data[3] * 2;
    box.FontIndex = data[4] % 4;
    box.FontHeight = data[5] % 90;
    box.Layer = (data[6] & 1) ? LAYER1 : LAYER2;
    box.TextColour = (U16)(data[7] | (data[8] << 8));
    box.TextHorizontalAlignment = (FTF_HORIZONTAL_ALIGNMENT_T)(data[9] % 4);
    box.TextVerticalAlignment = (FTF_VERTICAL_ALIGNMENT_T)(data[10] % 4);
    box.CharSpacingAdjust = (int8_t)data[11];
    const std::string text(reinterpret_cast<const char*>(data + 12), size - 12);
    FTFBlitTextBoxExEle(ELEMENTID_INVALID, &box, text.c_str(), data[6] % 120);
    TextSetFont((FONT_INDEX_T)box.FontIndex, box.FontHeight, box.TextHorizontalAlignment, data[11] % 8);
    outtextxyftExEle(ELEMENTID_INVALID, box.Rect.Left, box.Rect.Top, text.c_str(), box.TextColour, 100, box.Layer);

    // The decoder on its own, to the end of the string.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.c_str());
    unsigned long cp = 0;
    iUTF8toCodepoint(nullptr, nullptr);
    for (size_t steps = 0; p != nullptr && steps <= text.size() + 1; ++steps) iUTF8toCodepoint(&p, &cp);
    iUTF8toCodepoint(nullptr, nullptr);
    DirtyRectFlip();
    DirtyRectFlip();
    DirtyRectFlip();
    ElementResetAll();
    return 0;
}
