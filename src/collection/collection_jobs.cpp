#include "collection_jobs.h"

#include <chrono>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

#include "collection_file.h"
#include "voice_bundle.h"
#include "core/unpack.h"
#include "synth/sound_categories.h"
#include "synth/voice_model.h"

namespace velmora {
namespace {

// A slice of hearing ends after about this long, so that an import, a search
// or a stop posted meanwhile waits no longer than that.
constexpr std::chrono::milliseconds kHearingSlice{200};
// Voices heard in one transaction: a few, so that the window's own writes wait only a blink.
constexpr int kSoundsHeardAtOnce = 32;

}  // namespace

struct CollectionJobs::Hearing {
    std::atomic<bool> stop{false};
    std::atomic<bool> inSlice{false};
    std::optional<QByteArray> walked;  // the last sound key this pass heard: the next pick starts after it
    int heard = 0;   // touched on the work thread only, read once the pass has ended
    int total = -1;  // counted on the first slice
    bool done = false;
};

CollectionJobs::CollectionJobs(CollectionFile& file, QObject* parent) : QObject(parent), file_(file)
{
}

// What is running stops; the file's thread ends after it with the file.
CollectionJobs::~CollectionJobs()
{
    *cancelImport_ = true;
    if (hearingPass_)
        hearingPass_->stop = true;
}

// Hands `answer` to this object on the window's thread, unless it is gone.
template <typename Answer>
void answerOnWindowThread(QObject* jobs, Answer answer)
{
    QMetaObject::invokeMethod(jobs, std::move(answer), Qt::QueuedConnection);
}

bool CollectionJobs::startImport(const QStringList& paths, const ImportOptions& options)
{
    VoiceCollection* opened = file_.collection();
    if (importing_ || paths.isEmpty() || !opened || opened->readOnly())
        return false;
    importing_ = true;
    // One writer at a time: hearing waits, and goes on with what the import brings.
    hearAfterImport_ = hearing_ || hearAfterImport_;
    stopHearing();
    *cancelImport_ = false;
    QPointer<CollectionJobs> self(this);
    file_.post([self, paths, options, cancel = cancelImport_](VoiceCollection* collection) {
        ImportReport report;
        if (!collection) {
            report.failure = QStringLiteral("The collection could not be opened");
        } else {
            const auto progress = [self](int done, int total) {
                answerOnWindowThread(self.data(), [self, done, total] {
                    if (self)
                        emit self->importProgress(done, total);
                });
            };
            report = importVoices(*collection, paths, options, progress, cancel.get());
        }
        answerOnWindowThread(self.data(), [self, report] {
            if (!self)
                return;
            self->importing_ = false;
            self->file_.noteVoicesChanged();
            emit self->importFinished(report);
            if (std::exchange(self->hearAfterImport_, false) || report.stored > 0)
                self->startHearing();
        });
    });
    return true;
}

bool CollectionJobs::startBundleExport(const QString& file)
{
    if (bundling_ || !file_.collection())
        return false;
    bundling_ = true;
    QPointer<CollectionJobs> self(this);
    file_.post([self, file](VoiceCollection* collection) {
        QString said = QStringLiteral("The bundle was not written: the collection could not be opened.");
        if (collection) {
            const BundleExport done = exportBundle(*collection, file);
            said = done.failure ? *done.failure
                                : QStringLiteral("Wrote %1 voices, %2 parents and %3 sets to %4.")
                                      .arg(done.voices)
                                      .arg(done.parents)
                                      .arg(done.sets)
                                      .arg(QFileInfo(file).fileName());
        }
        answerOnWindowThread(self.data(), [self, said] {
            if (!self)
                return;
            self->bundling_ = false;
            emit self->bundleFinished(said, false);
        });
    });
    return true;
}

bool CollectionJobs::startBundleImport(const QString& file)
{
    VoiceCollection* opened = file_.collection();
    if (bundling_ || !opened || opened->readOnly())
        return false;
    bundling_ = true;
    // One writer at a time: hearing waits, and goes on with what the bundle brings.
    hearAfterImport_ = hearing_ || hearAfterImport_;
    stopHearing();
    QPointer<CollectionJobs> self(this);
    file_.post([self, file](VoiceCollection* collection) {
        BundleImport done;
        if (collection)
            done = importBundle(*collection, file);
        else
            done.refusal = QStringLiteral("The bundle was not read: the collection could not be opened.");
        const QString said = done.refusal.isEmpty() ? done.lines().join(QLatin1Char(' ')) : done.refusal;
        const bool changed = done.stored > 0 || done.sets > 0 || done.parents > 0;
        answerOnWindowThread(self.data(), [self, said, changed] {
            if (!self)
                return;
            self->bundling_ = false;
            if (changed)
                self->file_.noteVoicesChanged();
            emit self->bundleFinished(said, changed);
            if (std::exchange(self->hearAfterImport_, false) || changed)
                self->startHearing();
        });
    });
    return true;
}

void CollectionJobs::cancelImport()
{
    *cancelImport_ = true;
}

bool CollectionJobs::startCheck()
{
    if (checking_ || !file_.enabled())
        return false;
    checking_ = true;
    QPointer<CollectionJobs> self(this);
    file_.post([self](VoiceCollection* collection) {
        std::optional<QString> damage;
        try {
            damage = collection ? collection->check() : std::optional<QString>(QStringLiteral("it cannot be opened"));
        } catch (const CollectionError& error) {
            damage = QString::fromUtf8(error.what());
        }
        answerOnWindowThread(self.data(), [self, damage] {
            if (!self)
                return;
            self->checking_ = false;
            emit self->checkFinished(damage);
        });
    });
    return true;
}

void CollectionJobs::startHearing()
{
    VoiceCollection* opened = file_.collection();
    if (hearing_ || !opened || opened->readOnly())
        return;
    if (importing_) {
        hearAfterImport_ = true;
        return;
    }
    hearing_ = true;
    hearingPass_ = std::make_shared<Hearing>();
    hearSlice(hearingPass_);
}

void CollectionJobs::stopHearing()
{
    if (!hearing_ || !hearingPass_)
        return;
    hearingPass_->stop = true;
    // A slice under way ends at its next statement rather than at its end.
    if (hearingPass_->inSlice)
        file_.interruptWork();
}

// One slice on the work thread; the next is posted behind whatever came meanwhile.
void CollectionJobs::hearSlice(const std::shared_ptr<Hearing>& pass)
{
    QPointer<CollectionJobs> self(this);
    file_.post([self, pass](VoiceCollection* collection) {
        QElapsedTimer slice;
        slice.start();
        pass->inSlice = true;
        try {
            if (!collection || pass->stop)
                pass->done = true;
            else if (pass->total < 0)
                pass->total = collection->soundsNotHeard();
            while (!pass->done && !pass->stop && slice.elapsed() < kHearingSlice.count()) {
                const int batch = collection->hearSounds(kSoundsHeardAtOnce, &pass->walked);
                pass->heard += batch;
                pass->done = batch == 0;
            }
        } catch (const CollectionError&) {
            // Stopped, busy or gone: the sounds left are heard at the next pass.
            pass->done = true;
        }
        pass->inSlice = false;
        if (pass->done || pass->stop) {
            if (!pass->stop && collection) {
                try {
                    collection->readHeardSounds();  // More Like This then searches memory at once
                } catch (const CollectionError&) {
                    // read again at the first search
                }
            }
            answerOnWindowThread(self.data(), [self, pass] {
                if (self)
                    self->hearingEnded(pass);
            });
            return;
        }
        answerOnWindowThread(self.data(), [self, pass, heard = pass->heard, total = pass->total] {
            if (!self || self->hearingPass_ != pass)
                return;
            emit self->hearingProgress(heard, std::max(total, heard));
            self->hearSlice(pass);
        });
    });
}

void CollectionJobs::hearingEnded(const std::shared_ptr<Hearing>& pass)
{
    if (hearingPass_ == pass) {
        hearing_ = false;
        hearingPass_.reset();
    }
    if (pass->heard > 0)
        file_.noteVoicesChanged();
    emit hearingFinished(pass->heard, pass->stop.load());
}

// The sound is heard and the heard sounds read on the work thread; the list comes back when they are done.
void CollectionJobs::findSimilar(const QByteArray& dump, const QString& what, std::optional<qint64> except, int limit,
                                 bool withHidden)
{
    QPointer<CollectionJobs> self(this);
    file_.post([self, dump, what, except, limit, withHidden](VoiceCollection* collection) {
        SoundSearch found{what, {}, {}, {}, {}};
        try {
            if (!collection)
                throw CollectionError("the collection could not be opened");
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(dump.constData());
            const synth::SoundFeatures features = synth::soundFeatures(
                synth::synthVoiceFromPanel(panelOfDump({bytes, static_cast<std::size_t>(dump.size())})));
            found.category = QString::fromLatin1(synth::categoryOf(features).data());
            found.nearest = collection->similar(features, limit, except, withHidden);
            for (const VoiceCollection::Similar& voice : found.nearest)
                found.dumps.push_back(collection->dump(voice.row.id));
        } catch (const CollectionError& error) {
            found.error = QString::fromUtf8(error.what());
        }
        answerOnWindowThread(self.data(), [self, found = std::move(found)] {
            if (self)
                emit self->similarFound(found);
        });
    });
}

}  // namespace velmora
