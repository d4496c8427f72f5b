#pragma once

#include <atomic>
#include <functional>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace velmora {

class VoiceCollection;

// A dump in a file that is meant as a voice but is not a whole one.
struct BrokenDump {
    QString file;
    int message = 0;    // its place among the file's messages, from 1
    qint64 offset = 0;  // its first byte in the file, from 0
    QString problem;
    bool kept = false;  // stored all the same, as the user asked
};

struct ImportReport {
    // Broken dumps listed one by one; the rest are counted by kind.
    static constexpr int kListedBrokenDumps = 10;

    int files = 0;    // files read
    int stored = 0;   // voices stored
    int skipped = 0;  // other messages passed over
    int alreadyThere = 0;  // voices the collection holds already, not stored again
    QList<BrokenDump> broken;  // the first kListedBrokenDumps of them
    int brokenCount = 0;       // all of them
    QMap<QString, int> brokenByKind;
    QStringList unreadable;  // a line for each file that could not be read
    bool cancelled = false;  // nothing was stored
    QString failure;         // the database refused the import; nothing was stored

    // What the user is told: the counts, then a line for each file or dump left out.
    QStringList lines() const;
};

struct ImportOptions {
    // Store dumps framed as a voice whose checksum is wrong.
    bool keepBroken = false;
    // Store a voice the collection holds already (the same data nibbles) once more.
    bool keepCopies = false;
};

// The files an import reads: a file as it is named, and every .syx file
// (any case) below a folder, in path order.
QStringList filesToImport(const QStringList& paths);

// Called after each file with the files done and the files in all.
using ImportProgress = std::function<void(int done, int total)>;

// Stores the voice dumps of files and folders, all in one transaction: a
// file of many dumps gives a voice for each, other messages are skipped and
// counted, and broken dumps are reported by their place. Once `cancel` is
// set, or when the database fails, nothing at all is stored. Runs on any
// thread, with a collection opened on that thread.
ImportReport importVoices(VoiceCollection& collection, const QStringList& paths, const ImportOptions& options = {},
                          const ImportProgress& progress = {}, const std::atomic<bool>* cancel = nullptr);

// The largest file an import reads.
inline constexpr std::size_t kLargestImportFile = std::size_t{16} << 20;

}  // namespace velmora
