#pragma once

#include <atomic>
#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

namespace velmora {

class VoiceCollection;

// A bundle: a whole collection in one readable file, names, tags, ratings,
// stars, hiding, lineage and sets with the voices, where a .syx file keeps
// the dumps alone. JSON lines, UTF-8, one object to a line:
//
//   {"format":"velmora-bundle","version":1}
//   {"voice":{"hex":"F04376…F7","name":"…","origin":"file","file":"…",
//             "position":3,"added":"2026-12-14T09:30:00.000Z","tags":"…",
//             "rating":4,"favourite":true,"hidden":false,"made":"mutate 30 %"}}
//   {"parent":{"child":"…","place":1,"key":"…","name":"13 Bell E"}}
//   {"set":{"name":"Gig","slots":["…",null,"…","…","…"]}}
//   {"end":{"voices":N,"parents":P,"sets":S}}
//
// The header first, then every voice, every parent, every set, and last
// the counts, without which a file is cut short. A voice is its dump; a
// child, a parent and a slot are named by their sound ("key": the 64 data
// bytes of the dump, bytes 7 to 70, in hex), so that an import finds a
// voice the collection holds already and does not store it again. A parent
// that is no voice of the bundle keeps its name, and the file and entry it
// came from ("file", "position") where it had them. Fields a reader does
// not know are passed over; a line of a kind it does not know is broken.
inline constexpr int kBundleVersion = 1;

struct BundleExport {
    qint64 voices = 0;
    qint64 parents = 0;
    qint64 sets = 0;
    std::optional<QString> failure{};
};

// Writes every voice kept (hidden ones too), line by line as the
// collection reads them: memory stays the same for any number of voices.
BundleExport exportBundle(const VoiceCollection& collection, const QString& file);

struct BundleImport {
    qint64 voices = 0;        // voice lines read
    qint64 stored = 0;        // voices stored
    qint64 alreadyThere = 0;  // voices the collection holds already: not stored again
    qint64 parents = 0;       // parents given to voices that had none
    qint64 sets = 0;          // sets made
    QStringList renamedSets;  // "Gig" made as "Gig (2)": a set of that name was there already
    bool cancelled = false;   // nothing was stored
    QString refusal;          // the file is no bundle this program reads, or is broken: nothing was stored

    // What the user is told: the counts, then the sets renamed.
    QStringList lines() const;
};

// Called every few thousand lines with the bytes read and the file's size.
using BundleProgress = std::function<void(qint64 read, qint64 size)>;

// Restores a bundle, all in one transaction: a file that is not a bundle, is
// of a newer version or has a broken line is refused with the reason (its
// line) and nothing is stored; so too once `cancel` is set. Runs on any
// thread, with a collection opened on that thread.
BundleImport importBundle(VoiceCollection& collection, const QString& file, const BundleProgress& progress = {},
                          const std::atomic<bool>* cancel = nullptr);

// Whether a file starts as a bundle does (its first line a bundle's header),
// so that an import of files can tell a bundle from a .syx file.
bool looksLikeBundle(const QString& file);

}  // namespace velmora
