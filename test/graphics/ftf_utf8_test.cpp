// The UTF-8 decoder that keeps its place in the string between calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/ftf_internal.h"

namespace {

// What one call of the decoder gave back: its return value and the code point it wrote.
struct Step {
  // 0 stands for a character or the end of the string, 1 for an invalid sequence, which is
  // reported as '?'. The value 2, for a changed pointer, is tested separately below.
  S32 result;
  unsigned long codepoint;
};

// Decodes a string to its end (null pointer) or to 16 steps.
std::vector<Step> DecodeAll(const std::string &bytes, std::vector<size_t> *pOffsets = nullptr) {
  // Clears the place kept from an earlier string; otherwise the first call could be taken for a
  // change of pointer and return 2.
  iUTF8toCodepoint(nullptr, nullptr);
  const unsigned char *start = reinterpret_cast<const unsigned char *>(bytes.c_str());
  const unsigned char *p = start;
  std::vector<Step> steps;
  // The limit of 16 ends the loop if the decoder never nulls the pointer; the cases need 3 steps
  // at most.
  while (p != nullptr && steps.size() < 16) {
    // A value no case expects, so a call that fails to write the code point is noticed.
    unsigned long cp = 12345;
    const S32 r = iUTF8toCodepoint(&p, &cp);
    steps.push_back({r, cp});
    // The pointer is null after the end, so no offset can be computed and (size_t)-1 marks it.
    if (pOffsets != nullptr) pOffsets->push_back(p == nullptr ? (size_t)-1 : (size_t)(p - start));
  }
  return steps;
}

bool operator==(const Step &a, const Step &b) { return a.result == b.result && a.codepoint == b.codepoint; }
// GoogleTest finds this through the namespace of Step and uses it to print readable values when a
// comparison fails.
void PrintTo(const Step &s, std::ostream *os) { *os << "{" << s.result << ", " << s.codepoint << "}"; }

// Each case ends with {0, 0}, the call that meets the terminator. In E2 82 AC the payload bits 2,
// 02 and 2C give 0x2000 + 0x80 + 0x2C = 0x20AC. An invalid sequence yields a single '?', and the
// byte that broke it is used up: after C3 the 'A' is lost and decoding goes on at 'B'.
TEST(Utf8Decoder, Sequences) {
  struct Case {
    const char *what;
    std::string bytes;
    std::vector<Step> steps;
  } cases[] = {
      {"empty", "", {{0, 0}}},
      {"ASCII", "Ab", {{0, 'A'}, {0, 'b'}, {0, 0}}},
      {"two bytes", "\xC3\xA9", {{0, 0xE9}, {0, 0}}},
      {"soft hyphen", "\xC2\xAD", {{0, 0xAD}, {0, 0}}},
      {"three bytes", "\xE2\x82\xAC!", {{0, 0x20AC}, {0, '!'}, {0, 0}}},
      {"four bytes", "\xF0\x9F\x98\x80", {{0, 0x1F600}, {0, 0}}},
      {"highest lead F4", "\xF4\x8F\xBF\xBF", {{0, 0x10FFFF}, {0, 0}}},
      {"surrogates are not checked", "\xED\xA0\x80", {{0, 0xD800}, {0, 0}}},
      {"stray continuation, skipped to the next lead", "\x80\x81" "A", {{1, '?'}, {0, 'A'}, {0, 0}}},
      {"lead C0 is invalid", "\xC0\xAF" "B", {{1, '?'}, {0, 'B'}, {0, 0}}},
      {"lead C1 is invalid", "\xC1\xBF", {{1, '?'}, {0, 0}}},
      {"lead F5 is invalid", "\xF5\x80\x80" "C", {{1, '?'}, {0, 'C'}, {0, 0}}},
      {"lead FF is invalid", "\xFF" "D", {{1, '?'}, {0, 'D'}, {0, 0}}},
      {"missing continuation: the offending byte is consumed", "\xC3" "AB", {{1, '?'}, {0, 'B'}, {0, 0}}},
      {"bad second continuation", "\xE2\x82" "xy", {{1, '?'}, {0, 'y'}, {0, 0}}},
      {"offending lead byte consumed, then skipping", "\xE2\xC3\xA9" "z", {{1, '?'}, {0, 'z'}, {0, 0}}},
      {"truncated at the end", "\xC3", {{1, '?'}, {0, 0}}},
      {"truncated three bytes at the end", "\xE2\x82", {{1, '?'}, {0, 0}}},
      {"truncated four bytes at the end", "\xF0\x9F\x98", {{1, '?'}, {0, 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecodeAll(c.bytes), c.steps);
  }
}

TEST(Utf8Decoder, TruncatedSequenceStopsAtTheTerminator) {
  // The decoder never reads past the string's NUL: bytes after it must not
  // be seen.
  const char buf[] = "\xE2\x82\0" "\x82" "Z";
  std::vector<size_t> offsets;
  const std::vector<Step> steps = DecodeAll(std::string(buf), &offsets);
  ASSERT_EQ(steps.size(), 2u);
  // The terminator is the one offending byte that is not consumed; a pointer moved to 3 would have
  // left the string.
  EXPECT_EQ(offsets[0], 2u) << "kept at the terminator";
  EXPECT_EQ(steps[1], (Step{0, 0}));
}

TEST(Utf8Decoder, PointerIsAdvancedAndNulledAtTheEnd) {
  std::vector<size_t> offsets;
  DecodeAll("a\xC3\xA9\xE2\x82\xAC", &offsets);
  // The characters take 1, 2 and 3 bytes, so the pointer stands at 1, 3 and 6 before the last call
  // nulls it.
  EXPECT_EQ(offsets, (std::vector<size_t>{1, 3, 6, (size_t)-1}));
}

TEST(Utf8Decoder, AnotherPointerDuringAStringResets) {
  iUTF8toCodepoint(nullptr, nullptr);
  const unsigned char a[] = "abc";
  const unsigned char b[] = "xyz";
  const unsigned char *p = a;
  unsigned long cp = 0;
  ASSERT_EQ(iUTF8toCodepoint(&p, &cp), 0);
  EXPECT_EQ(cp, (unsigned long)'a');
  const unsigned char *q = b;
  // The decoder expects to be called with a + 1 here. Getting b instead, it returns 2, writes 0,
  // nulls the caller's pointer and forgets its place.
  EXPECT_EQ(iUTF8toCodepoint(&q, &cp), 2);
  EXPECT_EQ(cp, 0u);
  EXPECT_EQ(q, nullptr);
  // After the reset a new string is taken.
  q = b;
  EXPECT_EQ(iUTF8toCodepoint(&q, &cp), 0);
  EXPECT_EQ(cp, (unsigned long)'x');
  // A null address resets too.
  cp = 7;
  EXPECT_EQ(iUTF8toCodepoint(nullptr, &cp), 0);
  EXPECT_EQ(cp, 0u);
  // After a reset any position can start a string, even the middle of one used before.
  p = a + 1;
  EXPECT_EQ(iUTF8toCodepoint(&p, &cp), 0);
  EXPECT_EQ(cp, (unsigned long)'b');
  // "abc" was left unfinished, so the place is cleared for the tests that follow.
  iUTF8toCodepoint(nullptr, nullptr);
}

TEST(Utf8Decoder, AfterTheEndANewStringStarts) {
  const unsigned char a[] = "a";
  const unsigned char b[] = "b";
  const unsigned char *p = a;
  unsigned long cp;
  iUTF8toCodepoint(nullptr, nullptr);
  iUTF8toCodepoint(&p, &cp);
  // The second call meets the terminator and clears the kept place, so b is accepted below without
  // an explicit reset.
  iUTF8toCodepoint(&p, &cp);
  EXPECT_EQ(p, nullptr);
  p = b;
  EXPECT_EQ(iUTF8toCodepoint(&p, &cp), 0);
  EXPECT_EQ(cp, (unsigned long)'b');
  iUTF8toCodepoint(nullptr, nullptr);
}

}  // namespace
