// Embeds the font files given by the build (PANEL_FONT_SANS, PANEL_FONT_MONO,
// PANEL_FONT_FIGURES) into the program's read-only data.
#include "assets/fonts.h"

// Assembles three font files straight into .rodata, giving each a global data symbol and a
// matching _SIZE symbol for the header's extern "C" declarations to link to.
#define PANEL_STR2(x) #x
// The extra level expands the argument before quoting it; PANEL_STR2 alone would yield the text
// "PANEL_FONT_SANS" instead of the path.
#define PANEL_STR(x) PANEL_STR2(x)

// The closing .previous returns to the compiler's own section.
#define PANEL_EMBED(name, path)                                  \
  asm(".section .rodata\n"                                       \
      ".global " #name "\n"                                      \
      ".type " #name ", %object\n"                               \
      ".balign 16\n" #name ":\n"                                 \
      ".incbin \"" path "\"\n"                                   \
      ".byte 0\n"                                                \
      ".global " #name "_SIZE\n"                                 \
      ".type " #name "_SIZE, %object\n"                          \
      ".balign 4\n" #name "_SIZE:\n"                             \
      ".int " #name "_SIZE - " #name " - 1\n"                    \
      ".previous\n")

PANEL_EMBED(TTFONT_ARIAL, PANEL_STR(PANEL_FONT_SANS));
PANEL_EMBED(TTFONT_COURIER, PANEL_STR(PANEL_FONT_MONO));
PANEL_EMBED(TTFONT_COURBDNUM, PANEL_STR(PANEL_FONT_FIGURES));
