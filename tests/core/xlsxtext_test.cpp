#include "intake/xlsxstrings.h"

#include <gtest/gtest.h>

using namespace brovan::core;

namespace {

struct EscapeCase {
    const char* stored;
    const char16_t* text;
};

class XlsxTextEscapes : public ::testing::TestWithParam<EscapeCase> {};

} // namespace

TEST_P(XlsxTextEscapes, standForTheirCharacters)
{
    EXPECT_EQ(xlsxText(GetParam().stored), QString::fromStdU16String(GetParam().text)) << GetParam().stored;
}

INSTANTIATE_TEST_SUITE_P(
    Intake, XlsxTextEscapes,
    ::testing::Values(EscapeCase{"line_x000D_\nnext", u"line\r\nnext"},
                      EscapeCase{"_x0009_tabbed", u"\ttabbed"},
                      EscapeCase{"caf_x00e9_ _x00E9_", u"café é"},
                      // An escaped underscore keeps what follows it as written.
                      EscapeCase{"_x005F_x000D_", u"_x000D_"},
                      // Anything short of four hex digits and a closing underscore is plain text.
                      EscapeCase{"_x41_ _x00G1_ _x000D", u"_x41_ _x00G1_ _x000D"},
                      EscapeCase{"__x0041__", u"_A_"},
                      EscapeCase{"caf\xC3\xA9 \xE2\x82\xAC", u"café €"}));
