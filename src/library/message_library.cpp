/*
 * Keeps entry texts in a fixed array with the first count_ live; removeLast and clear blank the
 * slots they drop, so append always reuses an empty one.
 */
#include "message_library.h"

#include <stdexcept>

namespace velmora {

std::optional<int> SysexLibrary::append(std::string text)
{
    if (full())
        return std::nullopt;
    SysexTexts[count_] = std::move(text);
    return count_++;
}

void SysexLibrary::removeLast()
{
    if (count_ > 0)
        SysexTexts[--count_].clear();
}

void SysexLibrary::clear()
{
    for (std::string& text : SysexTexts)
        text.clear();
    count_ = 0;
}

const std::string& SysexLibrary::text(int index) const
{
    // at() throws only outside the array, so an index past count_ reads an empty string.
    return SysexTexts.at(index);
}

void SysexLibrary::setText(int index, std::string text)
{
    if (index < 0 || index >= count_)
        throw std::out_of_range("no library entry " + std::to_string(index));
    SysexTexts[index] = std::move(text);
}

}  // namespace velmora
