#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <QByteArray>

namespace velmora {

// The ports speak QByteArray, the core plain bytes: the same bytes either way.
inline QByteArray asQBytes(std::span<const std::uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

inline std::vector<std::uint8_t> asPlainBytes(const QByteArray& bytes)
{
    return {bytes.begin(), bytes.end()};
}

}  // namespace velmora
