// Internals of the font engine, exposed for the tests.
#pragma once

#include "Platforms/K10/platform_types.h"

// Walks one UTF-8 string across calls: 0 decoded, 1 invalid sequence (code
// point '?', skipped to the next possible lead byte), 2 the pointer is not the
// string in progress (reset). A null address resets the decoder. The caller's
// pointer becomes null when the string has ended.
S32 iUTF8toCodepoint(const unsigned char **pucUTF8String, unsigned long *pulCodepoint);

// Ends the engine (tests only: the program keeps it for its life).
void FTFDoneForTest(void);

// Puts the text and number settings back to their values at start (tests
// only).
void TextSettingsResetForTest(void);
