#pragma once

#include <QByteArray>

namespace velmora {

// A stored voice is its whole 72-byte dump. Two dumps hold the same voice when
// their data nibbles (slots 7 to 70) agree: the bank number and the checksum
// say where it goes, not what it sounds like.
QByteArray contentKey(const QByteArray& dump);

// The bank the dump is meant for, 1 to 5 (slot 6 holds 0 to 4); what the
// slot holds plus one for a bank number no keyboard has.
int bankOf(const QByteArray& dump);

// The dump renumbered for bank 1 to 5, its checksum made to match.
QByteArray dumpForBank(const QByteArray& dump, int bank);

}  // namespace velmora
