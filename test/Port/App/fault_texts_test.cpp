// The SPN and FMI text tables and the fault look-up address.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "Port/App/fault_words.h"
#include "test/Port/App/fault_test_util.h"

namespace
{

using faulttest::FaultFixture;
using faulttest::Invalidate;
using faulttest::Set;

// A text pointer left null becomes "<null>", which fails the comparison readably; building a
// std::string from a null pointer is undefined.
std::string SpnText(U32 spn, BOOL* found = nullptr)
{
    const char* text = nullptr;
    const BOOL f = t_FaultMessage_bFetchSPNText(spn, &text);
    if (found != nullptr) *found = f;
    return text == nullptr ? "<null>" : text;
}

std::string FmiText(U8 fmi, BOOL* found = nullptr)
{
    const char* text = nullptr;
    const BOOL f = t_FaultMessage_bFetchFMIText(fmi, &text);
    if (found != nullptr) *found = f;
    return text == nullptr ? "<null>" : text;
}

TEST(FaultTexts, SpnRows)
{
    struct Case
    {
        U32 spn;
        const char* text;
    };
    // The codes cover both ends of the table, 0 and 524287, the largest 19-bit value, and pairs
    // that share a text, such as 651 and 674.
    const Case cases[] = {
        {0, "Undefined Error"},       {29, "Accelerator 2"},
        {110, "Engine Coolant Temp"}, {522314, "Engine Coolant Temp"},
        {651, "Fuel Injector"},       {674, "Fuel Injector"},
        {1202, "Anti-theft Password"}, {520181, "Aux Switch 1"},
        {520185, "Aux Switch 5"},     {520206, "Missing / Corrupt Config"},
        {522728, "Eng. Map Data Version"}, {524287, "Manuf Assignable SPN"},
    };
    for (const Case& c : cases) {
        BOOL found = FALSE;
        EXPECT_EQ(SpnText(c.spn, &found), c.text) << c.spn;
        EXPECT_TRUE(found) << c.spn;
    }
}

TEST(FaultTexts, SpnTableFacts)
{
    // The set keeps one copy of each SPN, so a repeated code would bring the size below 140.
    std::set<U32> spns;
    for (const FaultInformationType& row : FaultInformation) spns.insert(row.SPN);
    EXPECT_EQ(spns.size(), 140u);  // 140 rows, each SPN once
    EXPECT_EQ(FaultInformation[0].SPN, 0u);
    EXPECT_EQ(FaultInformation[139].SPN, 524287u);
    // SPN 110 and 522314 share one word; the four aux switches use the event words.
    auto wordOf = [](U32 spn) {
        for (const FaultInformationType& row : FaultInformation)
            if (row.SPN == spn) return static_cast<int>(row.eText);
        return -1;
    };
    EXPECT_EQ(wordOf(110), wordOf(522314));
    EXPECT_EQ(wordOf(0), static_cast<int>(pacDM1UndefinedError));
    EXPECT_EQ(static_cast<int>(pacDM1UndefinedError), 415);
    EXPECT_EQ(static_cast<int>(pacDM1TooHighMS), 401);
    EXPECT_EQ(wordOf(520181), static_cast<int>(pacEventManagerSwAux1));
    EXPECT_EQ(static_cast<int>(pacEventManagerSwAux1), 521);
}

TEST(FaultTexts, UnknownSpnGivesUndefinedError)
{
    // The codes probe gaps: 675 follows the known 674, 520183 lies between two aux switches, and
    // 0x7FFFE is one below the last row. SPN 0 has the same text, so only the found flag tells it
    // from an unknown code.
    for (U32 spn : {1u, 675u, 520183u, 0x7FFFEu, 0xFFFFFFFFu}) {
        BOOL found = TRUE;
        EXPECT_EQ(SpnText(spn, &found), "Undefined Error") << spn;
        EXPECT_FALSE(found);
    }
}

TEST(FaultTexts, FmiRows)
{
    struct Case
    {
        U8 fmi;
        const char* text;
        BOOL found;
    };
    // FMI 11, 20 and 30 are found rows whose text happens to be "Unknown". From 32 on the code is
    // not found, and the text falls back to that of FMI 0.
    const Case cases[] = {
        {0, "Too High MS", TRUE}, {1, "Too Low MS", TRUE},     {11, "Unknown", TRUE},
        {13, "Out of Cal", TRUE}, {19, "Bus Error", TRUE},     {20, "Unknown", TRUE},
        {30, "Unknown", TRUE},    {31, "Condition Exists", TRUE}, {32, "Too High MS", FALSE},
        {40, "Too High MS", FALSE}, {255, "Too High MS", FALSE},
    };
    for (const Case& c : cases) {
        // 2 is neither TRUE nor FALSE, so a call that leaves the flag unwritten fails in both
        // kinds of case.
        BOOL found = 2;
        EXPECT_EQ(FmiText(c.fmi, &found), c.text) << int(c.fmi);
        EXPECT_EQ(found, c.found) << int(c.fmi);
    }
    // A row's position equals its FMI; inserting or reordering rows breaks this.
    for (U8 i = 0; i < FAILURE_INFORMATION_ROWS; ++i) EXPECT_EQ(FailureInformation[i].FMI, i);
}

class FaultAddress : public FaultFixture
{
};

TEST_F(FaultAddress, LanguageCodeFromTheDisplayLanguage)
{
    struct Case
    {
        bool valid;
        U32 language;
        const char* code;
    };
    // Values past the four languages read English rather than past the table.
    const Case cases[] = {{false, 2, "en"}, {true, 0, "en"}, {true, 1, "it"}, {true, 2, "nl"},
                          {true, 3, "da"},  {true, 4, "en"}, {true, 255, "en"}, {true, 0xFFFFFFFF, "en"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.valid << " " << c.language);
        if (c.valid) {
            Set(NV_DISPLAY_LANGUAGE, c.language);
        } else {
            // The entry is set to 2 before it lapses, so code that used the value without checking
            // its validity would give "nl" instead of the expected "en".
            Set(NV_DISPLAY_LANGUAGE, c.language);
            Invalidate(NV_DISPLAY_LANGUAGE);
        }
        char buffer[FAULT_QR_STRING_BYTES];
        // The fill leaves no zero byte in the buffer, so the terminator that ends the string below
        // must come from the call.
        std::memset(buffer, 'x', sizeof(buffer));
        t_FaultMessage_vGenerateQRString(buffer, 520206, 12);
        EXPECT_EQ(std::string(buffer),
                  std::string(FAULT_LOOKUP_SERVER) + "/faults/?spn=520206&fmi=12&lang=" + c.code);
    }
}

TEST_F(FaultAddress, NullBufferIsIgnoredAndLongestAddressFits)
{
    // There is no result to check here; the call only has to return.
    t_FaultMessage_vGenerateQRString(nullptr, 1, 1);
    char buffer[FAULT_QR_STRING_BYTES];
    // The largest U32 and U8 give the most digits, ten and three. The language cannot lengthen the
    // address, since the codes tested above all have two letters.
    t_FaultMessage_vGenerateQRString(buffer, 0xFFFFFFFFu, 255);
    const std::string text(buffer);
    EXPECT_NE(text.find("spn=4294967295&fmi=255&lang=en"), std::string::npos);
    // Strictly less, because the terminating zero needs one byte of the buffer too.
    EXPECT_LT(text.size(), sizeof(buffer));
}

}  // namespace
