/*
 * Cuts a text into runs of three Unicode letters, each packed into one integer, and turns a packed
 * run back into its text or into the one and two letters it holds. The first letter sits highest,
 * at bits 42 to 62, and the third lowest, at bits 0 to 20.
 */
#include "search_grams.h"

#include <QList>

namespace velmora {
namespace {

constexpr int kBitsPerLetter = 21;
constexpr Trigram kLetterMask = (Trigram{1} << kBitsPerLetter) - 1;

char32_t letterOf(Trigram trigram, int place)
{
    return static_cast<char32_t>((trigram >> (kBitsPerLetter * (2 - place))) & kLetterMask);
}

}  // namespace

void addTrigramsOf(const QString& searchText, Trigrams& into)
{
    const QList<uint> letters = searchText.toUcs4();
    // A text of fewer than three letters adds nothing; "abcd" adds abc and bcd.
    for (qsizetype at = 0; at + 2 < letters.size(); ++at)
        into.insert((Trigram{letters[at]} << (2 * kBitsPerLetter)) | (Trigram{letters[at + 1]} << kBitsPerLetter) |
                    Trigram{letters[at + 2]});
}

QString trigramText(Trigram trigram)
{
    const char32_t letters[] = {letterOf(trigram, 0), letterOf(trigram, 1), letterOf(trigram, 2)};
    return QString::fromUcs4(letters, 3);
}

QStringList shortGramsOf(Trigram trigram)
{
    const char32_t letters[] = {letterOf(trigram, 0), letterOf(trigram, 1), letterOf(trigram, 2)};
    QStringList grams{QString::fromUcs4(letters, 1), QString::fromUcs4(letters + 1, 1), QString::fromUcs4(letters + 2, 1),
                      QString::fromUcs4(letters, 2), QString::fromUcs4(letters + 1, 2)};
    grams.removeDuplicates();
    return grams;
}

}  // namespace velmora
