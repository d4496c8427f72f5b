/*
 * Holds up to kCapacity line-and-text entries in a fixed array, the first count_ of them live.
 * append writes slot count_, removeLast and clear reset the slots they drop to empty, and restore
 * rebuilds the library from a list through clear and append.
 */
#include "sysex_library.h"

#include <stdexcept>

namespace velmora {

std::optional<int> SysexLibrary::append(std::string line, std::string text)
{
    if (full())
        return std::nullopt;
    entries_[static_cast<std::size_t>(count_)] = {std::move(line), std::move(text)};
    return count_++;
}

void SysexLibrary::removeLast()
{
    if (count_ > 0)
        entries_[static_cast<std::size_t>(--count_)] = {};
}

void SysexLibrary::clear()
{
    entries_.fill({});
    count_ = 0;
}

const std::string& SysexLibrary::text(int index) const
{
    return entries_.at(static_cast<std::size_t>(index)).text;
}

const std::string& SysexLibrary::line(int index) const
{
    return entries_.at(static_cast<std::size_t>(index)).line;
}

std::vector<LibraryEntry> SysexLibrary::entries() const
{
    return {entries_.begin(), entries_.begin() + count_};
}

void SysexLibrary::restore(const std::vector<LibraryEntry>& entries)
{
    clear();
    // append's result is not checked, so entries past kCapacity are dropped: given 205, the first
    // 201 remain.
    for (const LibraryEntry& entry : entries)
        append(entry.line, entry.text);
}

void SysexLibrary::setText(int index, std::string text)
{
    if (index < 0 || index >= count_)
        throw std::out_of_range("no library entry " + std::to_string(index));
    entries_[static_cast<std::size_t>(index)].text = std::move(text);
}

}  // namespace velmora
