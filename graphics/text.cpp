// The text interface: the text and number settings and anchored and boxed
// text through the font engine.
#include "graphics/text.h"

#include "graphics/ftf_internal.h"
#include "graphics/gfx_fill.h"
#include "graphics/gfx_internal.h"

namespace {

// Turns an anchor point or a rectangle, together with a stored setting, into a text box for the
// font engine's FTFBlitTextBoxExEle. Two settings are kept, one for text and one for numbers, and
// each stays in force for later drawing until it is set again. They are plain globals without a
// lock.
struct TextSetting {
  U32 fontIndex;
  U32 size;
  FTF_HORIZONTAL_ALIGNMENT_T align;
  U32 spacing;
};

constexpr TextSetting TEXT_AT_START = {FONT_INDEX_TTARIAL, 10, HORIZONTAL_ALIGNMENT_LEFT, 0};
constexpr TextSetting NUM_AT_START = {FONT_INDEX_TTCOURIERBDNUM, 10, HORIZONTAL_ALIGNMENT_LEFT, 3};

TextSetting m_text = TEXT_AT_START;
TextSetting m_num = NUM_AT_START;

void Set(TextSetting *pSetting, FONT_INDEX_T fontIndex, U32 font_size, FTF_HORIZONTAL_ALIGNMENT_T align,
         U32 spacing) {
  // The cast to unsigned makes a negative index large, so it fails the test as well and the
  // previous font stays.
  if ((U32)fontIndex < (U32)FONT_INDEX_END) pSetting->fontIndex = (U32)fontIndex;
  pSetting->size = font_size;
  pSetting->align = align;
  pSetting->spacing = spacing;
}

// A text box's font, alignment, spacing, colour and layer from a setting.
void SetBoxText(FTF_TEXTBOX_T *pBox, const TextSetting &s, FTF_VERTICAL_ALIGNMENT_T eVertAlign, U16 colour,
                LAYER_T layer) {
  pBox->FontIndex = s.fontIndex;
  pBox->FontHeight = s.size;
  pBox->Layer = layer;
  pBox->TextColour = colour;
  pBox->TextHorizontalAlignment = s.align;
  pBox->TextVerticalAlignment = eVertAlign;
  pBox->CharSpacingAdjust = (int)s.spacing;
}

// Builds the widest box that has x as its left edge, middle or right edge, according to the
// alignment, and lets the font engine align the text within it.
void Anchored(const TextSetting &s, U32 elementId, S32 x, S32 y, const char *str, U16 colour, U32 opacity,
              LAYER_T layer) {
  const S32 W = gScreenWidth, H = gScreenHeight;
  // An anchor off the screen is pulled to the nearest edge. Rows up to 2H-1 are allowed so that
  // text can go into the button bar area.
  x = GfxClamp(x, 0, W - 1);
  y = GfxClamp(y, 0, 2 * H - 1);
  FTF_TEXTBOX_T box;
  switch (s.align) {
    case HORIZONTAL_ALIGNMENT_CENTRE:
      // The box must be symmetrical about x to centre the text there, so the nearer screen edge
      // sets its half width. With W = 800, x = 600 gives 401..799 and x = 100 gives 0..200.
      if (x > (W - 1) / 2) {
        box.Rect.Left = 2 * x - W + 1;
        box.Rect.Right = W - 1;
      } else {
        box.Rect.Left = 0;
        box.Rect.Right = 2 * x;
      }
      break;
    case HORIZONTAL_ALIGNMENT_RIGHT:
      box.Rect.Left = 0;
      box.Rect.Right = x;
      break;
    default:
      box.Rect.Left = x;
      box.Rect.Right = W - 1;
      break;
  }
  box.Rect.Top = y;
  // Ends the box in the half where it starts, so text does not run from the visible rows into the
  // button bar: with H = 480, y = 100 ends at 479 and y = 500 at 959.
  box.Rect.Bottom = y <= H - 1 ? H - 1 : 2 * H - 1;
  SetBoxText(&box, s, VERTICAL_ALIGNMENT_TOP, colour, layer);
  FTFBlitTextBoxExEle(elementId, &box, str, opacity);
}

}  // namespace

void TextSettingsResetForTest(void) {
  m_text = TEXT_AT_START;
  m_num = NUM_AT_START;
}

void TextSetFont(FONT_INDEX_T fontIndex, U32 font_size, FTF_HORIZONTAL_ALIGNMENT_T align, U32 spacing) {
  Set(&m_text, fontIndex, font_size, align, spacing);
}

void NumSetFont(FONT_INDEX_T fontIndex, U32 font_size, FTF_HORIZONTAL_ALIGNMENT_T align, U32 spacing) {
  Set(&m_num, fontIndex, font_size, align, spacing);
}

void outtextxyftExEle(U32 elementId, S32 x, S32 y, const char *str, U16 colour, U32 opacity, LAYER_T layer) {
  Anchored(m_text, elementId, x, y, str, colour, opacity, layer);
}

void outnumxyftExEle(U32 elementId, S32 x, S32 y, const char *str, U16 colour, U32 opacity, LAYER_T layer) {
  Anchored(m_num, elementId, x, y, str, colour, opacity, layer);
}

void outtextRectExEle(U32 elementId, FTF_RECT_T *pRect, const char *str, FTF_VERTICAL_ALIGNMENT_T eVertAlign,
                      U16 colour, U32 opacity, LAYER_T layer) {
  if (pRect == nullptr) return;
  FTF_TEXTBOX_T box;
  box.Rect = *pRect;
  SetBoxText(&box, m_text, eVertAlign, colour, layer);
  FTFBlitTextBoxExEle(elementId, &box, str, opacity);
}

// The order matters, as each step draws over the one before. The opacity applies to the text
// alone; the clearing and the frame do not receive it.
void DrawTextBoxExEle(U32 elementId, S32 s32left, S32 top, S32 width, S32 height, THICKNESS_T border_thickness,
                      U16 border_colour, U32 font_size, U32 font_type, U16 font_colour, const char *str, U32 opacity,
                      LAYER_T layer) {
  blockclearExEle(elementId, s32left, top, s32left + width - 1, top + height - 1, 0xFFFF, layer);
  if (border_thickness != 0) {
    draw_windowEle(elementId, s32left, top, width, height, border_thickness, border_colour, layer);
  }
  FTF_TEXTBOX_T box;
  box.Rect.Left = s32left;
  box.Rect.Top = top;
  // Edges are inclusive, hence the -1: left 10 and width 100 end at 109.
  box.Rect.Right = s32left + width - 1;
  box.Rect.Bottom = top + height - 1;
  box.FontIndex = font_type;
  box.FontHeight = font_size;
  box.Layer = layer;
  box.TextColour = font_colour;
  // Font and size come from the arguments, but the horizontal alignment is that of the current
  // text setting, so an earlier TextSetFont affects this box.
  box.TextHorizontalAlignment = m_text.align;
  box.TextVerticalAlignment = VERTICAL_ALIGNMENT_TOP;
  box.CharSpacingAdjust = 0;
  FTFBlitTextBoxExEle(elementId, &box, str, opacity);
}
