#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "collection_import.h"
#include "voice_collection.h"

namespace velmora {

class CollectionFile;

// What a search by sound found: the voices nearest to a sound, nearest first.
struct SoundSearch {
    QString what;      // the sound searched for, as the user knows it
    QString category;  // the sound's own category, by ear
    QList<VoiceCollection::Similar> nearest;
    QList<QByteArray> dumps;  // of each of `nearest`
    QString error;            // why nothing was found, if something failed
};

// The collection's long work, run on the collection file's own thread so
// that the window never waits for it: importing files, checking every page,
// hearing the voices not heard yet, and searching by sound. Each says its
// progress and its end as signals on the window's thread; each stops at once
// when asked, keeping what it finished. Hearing waits while an import runs
// and goes on after it.
class CollectionJobs : public QObject {
    Q_OBJECT

public:
    explicit CollectionJobs(CollectionFile& file, QObject* parent = nullptr);
    ~CollectionJobs() override;

    bool importing() const { return importing_; }
    bool checking() const { return checking_; }
    bool hearing() const { return hearing_; }
    bool bundling() const { return bundling_; }

    // Refused (false) while another import runs or the file is read-only.
    bool startImport(const QStringList& paths, const ImportOptions& options);
    void cancelImport();
    bool startCheck();
    // The whole collection to a bundle, or a bundle into it, one at a time
    // (refused, false, while one runs; an import, too, on a read-only file).
    // bundleFinished says what was done, or why nothing was.
    bool startBundleExport(const QString& file);
    bool startBundleImport(const QString& file);
    // Hears every voice not heard yet, a slice of time at a time.
    void startHearing();
    // Returns at once; the pass ends at its next slice, keeping what it heard.
    void stopHearing();
    // The voices nearest to `dump` by sound, `except` left out.
    void findSimilar(const QByteArray& dump, const QString& what, std::optional<qint64> except, int limit,
                     bool withHidden = false);

signals:
    void importProgress(int done, int total);
    void importFinished(const velmora::ImportReport& report);
    // `damage`: what is damaged, or nothing for a sound file.
    void checkFinished(const std::optional<QString>& damage);
    void hearingProgress(int heard, int total);
    // `heard` voices in this pass; `stopped` when it ended before all were heard.
    void hearingFinished(int heard, bool stopped);
    void similarFound(const velmora::SoundSearch& found);
    // `changed`: voices were stored, so that lists are read again.
    void bundleFinished(const QString& said, bool changed);

private:
    struct Hearing;
    void hearSlice(const std::shared_ptr<Hearing>& pass);
    void hearingEnded(const std::shared_ptr<Hearing>& pass);

    CollectionFile& file_;
    bool importing_ = false;
    bool checking_ = false;
    bool hearing_ = false;
    bool hearAfterImport_ = false;
    bool bundling_ = false;
    std::shared_ptr<std::atomic<bool>> cancelImport_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Hearing> hearingPass_;
};

}  // namespace velmora
