/*
 * Checks the library's hex text form both ways. Writing gives upper-case digits without leading
 * zeros, separated by single spaces. Reading also accepts lower case and extra blanks, and skips
 * any word that is not one or two hex digits.
 */
#include "library/hex_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(HexText, WritesAndReadsTheLibraryForm)
{
    const std::pair<Bytes, std::string_view> cases[] = {
        {{240, 67, 0, 247}, "F0 43 0 F7"},
        {{0, 7, 15, 16, 240}, "0 7 F 10 F0"},
        {{255}, "FF"},
        {{}, ""},
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(BytesToHexText(bytes), text);
        EXPECT_EQ(HexTextToBytes(text), bytes);
    }
}

// All 256 byte values in order must survive writing and reading, with no lower case or doubled
// blank in the text.
TEST(HexText, EveryByteValueSurvivesTheRoundTrip)
{
    Bytes all(256);
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<std::uint8_t>(i);

    const std::string text = BytesToHexText(all);
    EXPECT_EQ(HexTextToBytes(text), all);
    EXPECT_TRUE(std::ranges::none_of(text, [](unsigned char c) { return std::islower(c) != 0; }));
    EXPECT_EQ(text.find("  "), std::string::npos);
    EXPECT_TRUE(text.starts_with("0 1 2 "));
    EXPECT_TRUE(text.ends_with(" FE FF"));
}

// Reading is looser than writing: trailing, leading and doubled blanks are ignored, and words such
// as "123" or "-1" are dropped rather than failing the parse.
TEST(HexTextToBytes, ReadsTextsOutsideTheWrittenForm)
{
    const std::pair<std::string_view, Bytes> cases[] = {
        {"F0 7 10 ", {240, 7, 16}},
        {"7 10", {7, 16}},
        {"F0  43", {240, 67}},
        {" F0 43", {240, 67}},
        {"f0 a", {240, 10}},
        {"   ", {}},
        // A word that is not one or two hexadecimal digits is no byte.
        {"F0 zz 43 G 7", {240, 67, 7}},
        {"F0 123 43", {240, 67}},
        {"F0 -1 43", {240, 67}},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(HexTextToBytes(text), bytes) << '"' << text << '"';
}

}  // namespace
}  // namespace velmora
