#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class QIODevice;

namespace velmora {

class VoiceCollection;
struct VoiceQuery;

enum class BankNumbers {
    AsStored,   // each dump keeps the bank it was stored with
    OneToFive,  // five dumps go to banks 1 to 5 in order (any other count keeps its banks)
};

// The dumps one after the other, as one multi-voice .syx file holds them.
QByteArray multiVoiceSyx(const QList<QByteArray>& dumps, BankNumbers banks);

// A file name for a voice: its name with what no file name may hold made
// "_", and " (2)", " (3)" ... added until it is not among `taken`, which it joins.
QString singleFileName(const QString& voiceName, QSet<QString>& taken);

// Writes the voices as one multi-voice file; the reason when it cannot.
std::optional<QString> exportMultiVoiceFile(const VoiceCollection& collection, const QList<qint64>& ids,
                                            const QString& file, BankNumbers banks);

struct StreamedExport {
    qint64 written = 0;
    std::optional<QString> failure{};
};

// Writes `file` through `write`, which writes its items to the device it is
// given and says whether every write was whole. A regular file (or none
// yet) is replaced only once all of it is written; a device or a pipe is
// written as it is.
std::optional<QString> writeExport(const QString& file, const std::function<bool(QIODevice&)>& write);

// Writes the voices of `query` as one multi-voice file, each dump as it is
// read, so that memory stays the same for any number of voices. The file is
// replaced only once all of it is written; a device or a pipe is written as
// it is. With OneToFive, a query of exactly five voices goes to banks 1 to 5.
StreamedExport exportQuery(const VoiceCollection& collection, const VoiceQuery& query, const QString& file,
                           BankNumbers banks);

struct SingleFilesExport {
    QStringList written;
    QStringList failures;  // a line for each file that could not be written
};

// Writes each voice to a .syx file of its own in `folder`, named after it.
SingleFilesExport exportSingleFiles(const VoiceCollection& collection, const QList<qint64>& ids, const QString& folder);

}  // namespace velmora
