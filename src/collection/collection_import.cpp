/*
 * Reads .syx files and stores their voice dumps in the collection, counting every outcome in an
 * ImportReport. importVoices expands folders into files, opens one transaction and hands each file
 * to a FileImport. FileImport reads the file within kLargestImportFile, then walks its messages
 * twice, first to count them and then to store, skip or report each one. A cancel or a
 * CollectionError rolls everything back, and nothingStored clears the stored count and kept flags
 * to match. lines() turns the report into text for the user.
 */
#include "collection_import.h"

#include <QDirIterator>
#include <QFileInfo>

#include "library/syx_file.h"
#include "library/syx_messages.h"
#include "voice_collection.h"

namespace velmora {
namespace {

// plural(1, "voice", "voices") gives "1 voice"; plural(3, ...) gives "3 voices".
QString plural(int count, const char* one, const char* many)
{
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? one : many);
}

QByteArray bytesOf(const std::vector<std::uint8_t>& bytes, const SyxMessage& message)
{
    // The message must come from walking these same bytes, so its offset and length lie inside
    // them.
    return {reinterpret_cast<const char*>(bytes.data() + message.offset), static_cast<qsizetype>(message.length)};
}

// The voices of one file are named after it, numbered when it holds several.
QString voiceName(const QString& file, int message, bool several)
{
    // completeBaseName drops only the last suffix: the third of several messages in "Brass.v2.syx"
    // becomes "Brass.v2 #3".
    const QString base = QFileInfo(file).completeBaseName();
    return several ? QStringLiteral("%1 #%2").arg(base).arg(message) : base;
}

class FileImport {
public:
    FileImport(VoiceCollection& collection, const ImportOptions& options, ImportReport& report)
        : collection_(collection), options_(options), report_(report)
    {
    }

    void importFile(const QString& file)
    {
        // A refused or oversized file is listed as unreadable and not counted in files.
        const SyxRead read = readSyxFile(file.toStdString(), kLargestImportFile);
        if (read.refusal) {
            report_.unreadable << QString::fromStdString(*read.refusal);
            return;
        }
        if (read.tooLarge) {
            report_.unreadable << QStringLiteral("%1 is larger than %2 MiB and was not read")
                                      .arg(file)
                                      .arg(kLargestImportFile >> 20);
            return;
        }
        ++report_.files;
        storeMessages(file, read.bytes);
    }

private:
    // The messages are taken one at a time, so that a file of millions of
    // them takes no more memory than one of a few.
    void storeMessages(const QString& file, const std::vector<std::uint8_t>& bytes)
    {
        int count = 0;
        // This first pass only counts, so naming knows whether to number before the first voice is
        // stored.
        forEachSyxMessage(bytes, [&count](const SyxMessage&) { ++count; });
        const bool several = count > 1;
        int position = 0;
        forEachSyxMessage(bytes, [&](const SyxMessage& message) {
            // position counts every message, skipped and broken ones too, so if message 1 is Other
            // and message 2 a dump, the voice is "#2".
            ++position;
            if (message.kind == SyxMessage::Kind::Other)
                ++report_.skipped;
            else if (message.kind == SyxMessage::Kind::BrokenDump)
                reportBroken(file, position, message, bytes);
            else
                store(file, position, several, bytesOf(bytes, message));
        });
    }

    void reportBroken(const QString& file, int position, const SyxMessage& message,
                      const std::vector<std::uint8_t>& bytes)
    {
        // A broken dump is stored only when the user asked for it and the message is marked
        // keepable.
        const bool keep = options_.keepBroken && message.keepable;
        ++report_.brokenCount;
        ++report_.brokenByKind[QString::fromUtf8(message.brokenKind.data(), static_cast<qsizetype>(message.brokenKind.size()))];
        // Only the first ten are listed, but every broken dump is counted, in total and by kind.
        if (report_.broken.size() < ImportReport::kListedBrokenDumps)
            report_.broken.push_back({file, position, static_cast<qint64>(message.offset),
                                      QString::fromStdString(message.problem), keep});
        if (keep)
            store(file, position, true, bytesOf(bytes, message));
    }

    void store(const QString& file, int position, bool several, const QByteArray& dump)
    {
        // Unless copies are wanted, a sound the collection holds already is counted and not stored
        // again.
        if (!options_.keepCopies && collection_.holdsSound(dump)) {
            ++report_.alreadyThere;
            return;
        }
        collection_.add({dump, voiceName(file, position, several), {VoiceOrigin::kFile, file, position}});
        ++report_.stored;
    }

    VoiceCollection& collection_;
    const ImportOptions& options_;
    ImportReport& report_;
};

bool cancelled(const std::atomic<bool>* cancel)
{
    // A null pointer means the import cannot be cancelled.
    return cancel && cancel->load();
}

// Only stored and kept change; files, skipped and broken counts stay as read.
ImportReport nothingStored(ImportReport report)
{
    report.stored = 0;
    for (BrokenDump& dump : report.broken)
        dump.kept = false;
    return report;
}

}  // namespace

QStringList ImportReport::lines() const
{
    QStringList lines;
    // A database failure is reported ahead of a cancel.
    if (!failure.isEmpty())
        lines << QStringLiteral("Nothing was imported: ") + failure;
    else if (cancelled)
        lines << QStringLiteral("The import was cancelled; nothing was stored.");
    else
        lines << QStringLiteral("Stored %1 from %2.").arg(plural(stored, "voice", "voices"), plural(files, "file", "files"));
    if (alreadyThere > 0)
        lines << QStringLiteral("%1 already in the collection.").arg(alreadyThere);
    if (skipped > 0)
        lines << QStringLiteral("Skipped %1 that %2 no voice dump.")
                     .arg(plural(skipped, "other message", "other messages"), QLatin1String(skipped == 1 ? "is" : "are"));
    // With 14 broken and 10 listed, the kinds line says 14 in all, then counts by kind in key
    // order, then "the first 10 are:".
    if (brokenCount > broken.size()) {
        QStringList kinds;
        for (auto kind = brokenByKind.cbegin(); kind != brokenByKind.cend(); ++kind)
            kinds << QStringLiteral("%1 %2").arg(kind.value()).arg(kind.key());
        lines << QStringLiteral("%1 broken voice dumps: %2; the first %3 are:")
                     .arg(brokenCount)
                     .arg(kinds.join(QStringLiteral(", ")))
                     .arg(broken.size());
    }
    for (const BrokenDump& dump : broken)
        lines << QStringLiteral("%1: message %2 (byte %3) is a broken voice dump, %4: %5")
                     .arg(dump.file)
                     .arg(dump.message)
                     .arg(dump.offset)
                     .arg(QLatin1String(dump.kept ? "stored as it is" : "not stored"), dump.problem);
    // Unreadable files come last, one line each.
    lines << unreadable;
    return lines;
}

QStringList filesToImport(const QStringList& paths)
{
    QStringList files;
    for (const QString& path : paths) {
        // Anything that is not a folder, even a missing path, is passed on, and its read failure
        // lands in unreadable.
        if (!QFileInfo(path).isDir()) {
            files << path;
            continue;
        }
        QStringList found;
        QDirIterator entries(path, {QStringLiteral("*.syx")}, QDir::Files, QDirIterator::Subdirectories);
        while (entries.hasNext())
            found << entries.next();
        // Files are sorted within each folder; folders keep the order given.
        found.sort();
        files << found;
    }
    return files;
}

ImportReport importVoices(VoiceCollection& collection, const QStringList& paths, const ImportOptions& options,
                          const ImportProgress& progress, const std::atomic<bool>* cancel)
{
    ImportReport report;
    const QStringList files = filesToImport(paths);
    FileImport import(collection, options, report);
    try {
        // begin sits inside the try, so its own failure reaches the catch, where the rollback that
        // then fails is ignored.
        collection.begin();
        // The cancel is checked before each file, and progress is reported after each one.
        for (int done = 0; done < files.size() && !cancelled(cancel); ++done) {
            import.importFile(files[done]);
            if (progress)
                progress(done + 1, static_cast<int>(files.size()));
        }
        // Checking again after the loop catches a cancel set during the last file.
        if (cancelled(cancel)) {
            collection.rollback();
            report.cancelled = true;
            return nothingStored(std::move(report));
        }
        collection.commit();
    } catch (const CollectionError& error) {
        try {
            collection.rollback();
        } catch (const CollectionError&) {
            // No transaction was open: begin itself failed.
        }
        report.failure = QString::fromStdString(error.what());
        return nothingStored(std::move(report));
    }
    return report;
}

}  // namespace velmora
