// The font table over the embedded fonts, in index order.
#include "assets/fonts.h"
#include "graphics/ftf.h"

const FTF_FONT_DATA_T gpaFreetypeFontData[FONT_INDEX_END] = {
    {TTFONT_ARIAL, &TTFONT_ARIAL_SIZE, FTF_RENDER_TYPE_ALPHABLEND},
    {TTFONT_COURIER, &TTFONT_COURIER_SIZE, FTF_RENDER_TYPE_ALPHABLEND},
    {TTFONT_COURBDNUM, &TTFONT_COURBDNUM_SIZE, FTF_RENDER_TYPE_ALPHABLEND},
};
