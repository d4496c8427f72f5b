/*
 * Writes voice dumps from the collection out as .syx files. It can join many voices into one
 * multi-voice file or give each voice a file of its own in a folder. multiVoiceSyx joins dumps in
 * memory, and exportQuery streams each dump to the device as the collection reads it; both can
 * renumber exactly five dumps to banks 1 to 5 through dumpForBank. writeExport writes through a
 * QSaveFile for a regular or new path, so the old file is replaced only after a whole write, and
 * through a plain QFile otherwise. Single files take their names from singleFileName, whose taken
 * set lasts the whole run so no name is given twice.
 */
#include "collection_export.h"

#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "dump_identity.h"
#include "library/file_replace.h"
#include "voice_collection.h"

namespace velmora {
namespace {

// Renumbering applies only when the dump count equals this.
constexpr int kUserBanks = 5;

// replaceFile gives a failure text or nothing; the text is placed straight after the path.
std::optional<QString> writeFile(const QString& file, const QByteArray& bytes)
{
    if (auto failure = replaceFile(file.toStdString(), bytes.toStdString()))
        return QStringLiteral("Could not write %1%2").arg(file, QString::fromStdString(*failure));
    return std::nullopt;
}

QString safeBaseName(const QString& name)
{
    // The name is trimmed first, then each control character and each of these characters becomes
    // "_": " a/b:c " gives "a_b_c".
    static const QString kForbidden = QStringLiteral("/\\:*?\"<>|");
    QString safe = name.trimmed();
    for (QChar& c : safe) {
        if (c.unicode() < 0x20 || kForbidden.contains(c))
            c = QLatin1Char('_');
    }
    // A name of dots alone would name the folder or its parent.
    if (safe.isEmpty() || safe.count(QLatin1Char('.')) == safe.size())
        safe = QStringLiteral("voice");
    return safe;
}

}  // namespace

QByteArray multiVoiceSyx(const QList<QByteArray>& dumps, BankNumbers banks)
{
    // Four dumps with OneToFive keep their stored banks; five go to banks index + 1, that is 1 to
    // 5.
    const bool renumber = banks == BankNumbers::OneToFive && dumps.size() == kUserBanks;
    QByteArray file;
    for (int index = 0; index < dumps.size(); ++index)
        file += renumber ? dumpForBank(dumps[index], index + 1) : dumps[index];
    return file;
}

QString singleFileName(const QString& voiceName, QSet<QString>& taken)
{
    const QString base = safeBaseName(voiceName);
    QString name = base + QStringLiteral(".syx");
    // "Pad" with "Pad.syx" and "Pad (2).syx" taken gives "Pad (3).syx", which is then added to the
    // set.
    for (int copy = 2; taken.contains(name); ++copy)
        name = QStringLiteral("%1 (%2).syx").arg(base).arg(copy);
    taken.insert(name);
    return name;
}

// Every dump is read into memory before anything is written, unlike exportQuery.
std::optional<QString> exportMultiVoiceFile(const VoiceCollection& collection, const QList<qint64>& ids,
                                            const QString& file, BankNumbers banks)
{
    QList<QByteArray> dumps;
    dumps.reserve(ids.size());
    for (const qint64 id : ids)
        dumps.push_back(collection.dump(id));
    return writeFile(file, multiVoiceSyx(dumps, banks));
}

namespace {

// A regular file (or none yet) is written beside and put in place at the end; anything else as it is.
std::unique_ptr<QFileDevice> outputFile(const QString& file)
{
    const QFileInfo info(file);
    if (info.exists() && !info.isFile())
        return std::make_unique<QFile>(file);
    return std::make_unique<QSaveFile>(file);
}

}  // namespace

std::optional<QString> writeExport(const QString& file, const std::function<bool(QIODevice&)>& write)
{
    // On open failure nothing has been written and the device's error is returned.
    std::unique_ptr<QFileDevice> out = outputFile(file);
    if (!out->open(QIODevice::WriteOnly))
        return QStringLiteral("Could not write %1: %2").arg(file, out->errorString());
    const bool whole = write(*out);
    auto* saved = dynamic_cast<QSaveFile*>(out.get());
    // A short write, a failed commit of the save file or a failed flush of another device all end
    // here; the message is read before cancelWriting discards the partial save file, leaving the
    // existing file as it was.
    if (!whole || (saved ? !saved->commit() : !out->flush())) {
        const QString failure = QStringLiteral("Could not write %1: %2").arg(file, out->errorString());
        if (saved)
            saved->cancelWriting();
        return failure;
    }
    return std::nullopt;
}

StreamedExport exportQuery(const VoiceCollection& collection, const VoiceQuery& query, const QString& file,
                           BankNumbers banks)
{
    StreamedExport done;
    // Asking for one row more than five tells exactly five from more: six rows back means
    // renumbering is off.
    const bool renumber = banks == BankNumbers::OneToFive && collection.rows(query, 0, kUserBanks + 1).size() == kUserBanks;
    done.failure = writeExport(file, [&](QIODevice& out) {
        bool whole = true;
        collection.forEachDump(query, [&](const QByteArray& dump) {
            // written counts the dumps seen so far, so the third dump goes to bank 3.
            const QByteArray bytes = renumber ? dumpForBank(dump, static_cast<int>(done.written) + 1) : dump;
            // After one short write the && skips later writes, yet written still counts every dump
            // visited.
            whole = whole && out.write(bytes) == bytes.size();
            ++done.written;
        });
        return whole;
    });
    return done;
}

SingleFilesExport exportSingleFiles(const VoiceCollection& collection, const QList<qint64>& ids, const QString& folder)
{
    SingleFilesExport done;
    QSet<QString> taken;
    const QDir target(folder);
    for (const qint64 id : ids) {
        const std::optional<VoiceRow> row = collection.row(id);
        // A voice with no row gets an empty name, which safeBaseName turns into "voice".
        const QString file = target.filePath(singleFileName(row ? row->name : QString(), taken));
        // A failed file is recorded and the loop goes on with the next voice.
        if (auto failure = writeFile(file, collection.dump(id)))
            done.failures << *failure;
        else
            done.written << file;
    }
    return done;
}

}  // namespace velmora
