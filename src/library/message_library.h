#pragma once

#include <array>
#include <optional>
#include <string>

namespace velmora {

// The library's texts: entry i of the message list holds SysexTexts[i].
// Texts past the last entry stay empty, so a new entry always starts empty.
class SysexLibrary {
public:
    static constexpr int kCapacity = 201;
    // A text this long or longer is no voice dump (one is about 150 characters).
    static constexpr std::size_t kLongestVoiceText = 199;

    int count() const { return count_; }
    bool full() const { return count_ >= kCapacity; }

    // Adds an entry and returns its index, or nothing when the library is full.
    std::optional<int> append(std::string text);
    // Takes the last entry away again, as when a loaded file is refused.
    void removeLast();
    void clear();

    const std::string& text(int index) const;
    void setText(int index, std::string text);

private:
    std::array<std::string, kCapacity> SysexTexts;
    int count_ = 0;
};

}  // namespace velmora
