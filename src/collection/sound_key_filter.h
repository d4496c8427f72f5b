#pragma once

#include <cstdint>
#include <vector>

#include <QByteArray>

namespace velmora {

// Which sounds a collection certainly does not hold: a Bloom filter of their
// content keys in a fixed mebibyte, whatever the collection's size. A key it
// has never been given is "certainly not held" all but always; a key it was
// given is always "maybe held", to be asked of the collection itself. At a
// million keys, about one new key in fifty is a "maybe" by chance.
class SoundKeyFilter {
public:
    SoundKeyFilter();

    void add(const QByteArray& key);
    bool certainlyNotHeld(const QByteArray& key) const;

private:
    static constexpr int kHashes = 4;
    static constexpr std::uint64_t kBits = std::uint64_t{1} << 23;

    template <class Each>
    static void forEachBit(const QByteArray& key, Each&& each);

    std::vector<std::uint64_t> words_;
};

}  // namespace velmora
