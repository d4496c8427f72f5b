#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// A voice dump's hex text has about 150 characters. A click decodes an entry
// only while its text is shorter than 200 characters; opening a file and the
// decoding itself refuse texts longer than 200.
constexpr std::size_t kLongestDecodableText = 199;
constexpr std::size_t kLongestLibraryText = 200;

// One message of the library: the line the list shows for it, and its hex text.
struct LibraryEntry {
    std::string line;
    std::string text;

    bool operator==(const LibraryEntry&) const = default;
};

// The library's messages: entry i of the message list is entries_[i]. Entries
// past the last one stay empty, so a new entry always starts empty.
class SysexLibrary {
public:
    static constexpr int kCapacity = 201;

    int count() const { return count_; }
    bool full() const { return count_ >= kCapacity; }

    // Adds an entry and returns its index, or nothing when the library is full.
    std::optional<int> append(std::string line, std::string text);
    // Takes the last entry away again, as when a loaded file is refused.
    void removeLast();
    void clear();

    // Past the last entry these read as empty; outside the capacity they throw.
    const std::string& text(int index) const;
    const std::string& line(int index) const;
    // Replaces the text of an existing entry; its line stays. Throws for an index with no entry.
    void setText(int index, std::string text);

    // Every entry, in order; and the library made those entries again (at most its capacity).
    std::vector<LibraryEntry> entries() const;
    void restore(const std::vector<LibraryEntry>& entries);

private:
    std::array<LibraryEntry, kCapacity> entries_;
    int count_ = 0;
};

}  // namespace velmora
