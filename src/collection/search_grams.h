#pragma once

// The search's index finds runs of three letters or more. A search of one or
// two letters asks it instead for every run of three that holds them, which
// the collection keeps listed under each one and two letters they hold.

#include <cstdint>
#include <unordered_set>

#include <QString>
#include <QStringList>

namespace velmora {

// Three letters (Unicode code points) of a search text, 21 bits each.
using Trigram = std::uint64_t;
using Trigrams = std::unordered_set<Trigram>;

// Every run of three letters of a search text, as the index cuts it.
void addTrigramsOf(const QString& searchText, Trigrams& into);

QString trigramText(Trigram trigram);

// The one and two letters a run holds: "abc" holds a, b, c, ab and bc.
QStringList shortGramsOf(Trigram trigram);

}  // namespace velmora
