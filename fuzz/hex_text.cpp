// Hex text: any bytes come back from their text; any text reads without
// harm, and a text in the written form is the text of what it reads as.

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_target.h"
#include "library/hex_text.h"

namespace {

using velmora::fuzz::requireThat;

bool isUpperHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// One or two upper-case hex digits, with no leading zero.
bool isWrittenByte(std::string_view word)
{
    return (word.size() == 1 || (word.size() == 2 && word[0] != '0')) && std::ranges::all_of(word, isUpperHexDigit);
}

// Written bytes separated by single blanks, none at the ends; no bytes, no text.
bool isWrittenForm(std::string_view text)
{
    if (text.empty())
        return true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t blank = text.find(' ', start);
        if (!isWrittenByte(text.substr(start, blank - start)))
            return false;
        if (blank == std::string_view::npos)
            return true;
        start = blank + 1;
    }
}

void checkBytesComeBack(std::span<const std::uint8_t> bytes)
{
    const std::string text = velmora::BytesToHexText(bytes);
    requireThat(isWrittenForm(text), "bytes are written in the library's form");
    requireThat(std::ranges::equal(velmora::HexTextToBytes(text), bytes), "bytes come back from their text");
}

void checkAnyTextReads(std::string_view text)
{
    const std::vector<std::uint8_t> bytes = velmora::HexTextToBytes(text);
    // Each byte takes a digit, and a blank from the next one.
    requireThat(bytes.size() <= (text.size() + 1) / 2, "no byte is read from nothing");
    if (isWrittenForm(text))
        requireThat(velmora::BytesToHexText(bytes) == text, "a written text is the text of its bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    checkBytesComeBack({data, size});
    checkAnyTextReads({reinterpret_cast<const char*>(data), size});
    return 0;
}
