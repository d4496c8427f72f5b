#include "sound_key_filter.h"

namespace velmora {

namespace {

// FNV-1a over the key's bytes, from two starting points: two independent
// hashes, from which the filter's four are made (h1 + i * h2).
std::uint64_t fnv1a(const QByteArray& key, std::uint64_t hash)
{
    for (const char byte : key) {
        hash ^= static_cast<std::uint8_t>(byte);
        hash *= 0x100000001b3ULL;
    }
    // The low bits of FNV mix poorly; a final avalanche spreads them.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return hash;
}

}  // namespace

SoundKeyFilter::SoundKeyFilter() : words_(kBits / 64, 0) {}

template <class Each>
void SoundKeyFilter::forEachBit(const QByteArray& key, Each&& each)
{
    const std::uint64_t first = fnv1a(key, 0xcbf29ce484222325ULL);
    const std::uint64_t second = fnv1a(key, 0x84222325cbf29ce4ULL) | 1;
    for (int i = 0; i < kHashes; ++i)
        each((first + static_cast<std::uint64_t>(i) * second) & (kBits - 1));
}

void SoundKeyFilter::add(const QByteArray& key)
{
    forEachBit(key, [this](std::uint64_t bit) { words_[bit / 64] |= std::uint64_t{1} << (bit % 64); });
}

bool SoundKeyFilter::certainlyNotHeld(const QByteArray& key) const
{
    bool all = true;
    forEachBit(key, [&](std::uint64_t bit) { all = all && (words_[bit / 64] >> (bit % 64) & 1) != 0; });
    return !all;
}

}  // namespace velmora
