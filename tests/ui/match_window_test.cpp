// Matching a recorded note in the real window: a note dropped on it, the
// search, playing the target and a candidate A/B, and the nearest voices
// sent to the panel, the library, the collection and a bank slot.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>

#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "audio/audio_output.h"
#include "collection/collection_file.h"
#include "collection/voice_collection.h"
#include "editor/edit_session.h"
#include "editor/match_run.h"
#include "editor/voice_slots.h"
#include "match/voice_search.h"
#include "midi/loopback_backend.h"
#include "synth/test_voices.h"
#include "ui/grow_window.h"
#include "ui/main_window.h"
#include "ui/match_window.h"

namespace velmora {
namespace {

using synth::testing::sinePanel;
using synth::testing::with;

// One note of a voice at the matching rate, after a little silence, as a WAV file.
void writeNote(const QString& path, double level)
{
    // The note is MIDI 62, which is D4 in the C4 = 60 naming, so the window is expected to report
    // "note.wav: D4" for this file.
    const match::MatchTarget shape{.note = 62, .holdSeconds = 0.4, .lengthSeconds = 0.7};
    // These leading zero samples put a stretch of silence before the note, so the matcher sees the
    // kind of gap a real recording has before the sound starts.
    std::vector<float> samples(3200, 0.0f);
    // The note is rendered from a fixed voice through the matcher's own renderer, so at least one
    // panel exists that can sound like the target; the search has something real to get closer to.
    for (float s : match::renderLikeTarget(with(sinePanel(), {{"HScroll24", 60}, {"HScroll3", 2}}), shape))
        samples.push_back(static_cast<float>(level * s));
    // The file is mono 16-bit PCM at match::kMatchRate, the rate the matcher works at, so nothing
    // has to be resampled when it is loaded.
    SF_INFO info{};
    info.samplerate = static_cast<int>(match::kMatchRate);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
}

// Root mean square of the samples: for example {0.5, -0.5} gives sqrt((0.25 + 0.25) / 2) = 0.5.
double rmsOf(const std::vector<float>& samples)
{
    double sum = 0;
    for (float s : samples)
        sum += double{s} * s;
    // An empty vector returns 0 instead of dividing by zero, so a pull that yields nothing counts
    // as silent.
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

class MatchWindowTest : public testing::Test {
public:
    // Each test gets a fresh MainWindow whose collection lives in the temporary folder, so the
    // collection starts empty and the test can expect exactly one row after one add.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        form = std::make_unique<MainWindow>(WindowSeams{
            .midiBackend = std::make_shared<midi::LoopbackBackend>(std::vector<std::string>{}, std::vector<std::string>{}),
            .showMessage = [](const QString&) {},
            .collectionPath = folder.filePath(QStringLiteral("voices.sqlite")),
            .audioOutput = [] { return std::make_unique<audio::OfflineAudioOutput>(); }});
        // The grow window has to be shown before its "openMatch" button can be found and clicked;
        // the match window exists only after that click.
        form->showGrow();
        form->growWindow()->findChild<QPushButton*>(QStringLiteral("openMatch"))->click();
        window = form->matchWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->isVisible());
        // The note is written last, once the window is up, so every test can drop or open it.
        writeNote(note, 0.5);
    }

    // A drop of one file, as the desktop makes it.
    void drop(const QString& path)
    {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        // Qt delivers a drop only to a widget that accepted the drag-enter. A failed ASSERT here
        // returns from drop() alone, not from the test.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &dropped);
    }

    // The next second of what the window plays.
    std::vector<float> heard()
    {
        // If the window's output is not an offline one, the cast gives null, the loop is skipped,
        // and an empty vector comes back, so rmsOf reads 0.
        auto* output = dynamic_cast<audio::OfflineAudioOutput*>(window->output());
        std::vector<float> samples;
        // 48000 / 256 is integer division, giving 187 pulls in a row.
        for (int period = 0; output && period < 48000 / 256; ++period) {
            const std::vector<float> more = output->pull();
            samples.insert(samples.end(), more.begin(), more.end());
        }
        return samples;
    }

    QTemporaryDir folder;
    QString note = folder.filePath(QStringLiteral("note.wav"));
    std::unique_ptr<MainWindow> form;
    MatchWindow* window = nullptr;
};

TEST_F(MatchWindowTest, ADroppedNoteIsMatchedAndItsNearestVoicesGoWhereTheUserSendsThem)
{
    drop(note);
    // The target is read in the background, so the test polls for up to 20 s until the run holds
    // one.
    QTRY_VERIFY_WITH_TIMEOUT(form->matchRun().target().has_value(), 20000);
    EXPECT_TRUE(window->targetText().contains(QStringLiteral("note.wav: D4"))) << window->targetText().toStdString();
    const PanelSnapshot before = form->session().panel();
    const double startedAt = match::distanceOf(before, *form->matchRun().target(),
                                               match::SoundMeasure(match::pictureOf(form->matchRun().target()->samples)));

    // A one-second budget keeps the search short.
    window->findChild<QSpinBox*>(QStringLiteral("seconds"))->setValue(1);
    window->findChild<QPushButton*>(QStringLiteral("match"))->click();
    // The run is already marked as running when the click returns, before the event loop turns
    // again.
    EXPECT_TRUE(form->matchRun().running());
    QTRY_VERIFY_WITH_TIMEOUT(!form->matchRun().running(), 60000);
    // The test allows a full minute for the search to end.
    ASSERT_GE(window->candidateCount(), 1);
    EXPECT_TRUE(window->status().startsWith(QStringLiteral("Done: "))) << window->status().toStdString();
    const match::Candidate best = form->matchRun().best().front();
    EXPECT_LT(best.distance, startedAt);

    // Heard: the target, then the candidate at the same note (A/B), each from its start.
    auto* playTarget = window->findChild<QPushButton*>(QStringLiteral("playTarget"));
    // The window must be active and the button must hold focus, or the key clicks below would go
    // to some other widget.
    window->activateWindow();
    playTarget->setFocus();
    playTarget->click();
    EXPECT_EQ(window->status(), QStringLiteral("Playing the target"));
    // The target plays from its start, so the next pulls already carry sound.
    EXPECT_GT(rmsOf(heard()), 0.01);
    // Space on the button just clicked goes A/B rather than clicking it again.
    QTest::keyClick(playTarget, Qt::Key_Space);
    EXPECT_EQ(window->status(), QStringLiteral("Playing note match 1"));
    EXPECT_GT(rmsOf(heard()), 0.001);
    QTest::keyClick(playTarget, Qt::Key_T);
    EXPECT_EQ(window->status(), QStringLiteral("Playing the target"));

    // The send actions act on the selected candidate, so the first one is selected before any of
    // them runs.
    window->selectCandidate(0);
    window->candidateToPanel();
    EXPECT_EQ(form->session().panel(), best.panel);
    // Sending to the panel is one undoable step, so a single undo brings back the panel as it was
    // before.
    form->session().undo();
    EXPECT_EQ(form->session().panel(), before);

    window->candidateToCollection();
    EXPECT_EQ(window->status(), QStringLiteral("note match 1 is in the collection"));
    // The collection was created empty in the temporary folder, so the one matched voice must be
    // its only row.
    const QList<VoiceRow> rows = form->collectionFile().collection()->rows({}, 0, 10);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front().name, QStringLiteral("note match 1"));
    EXPECT_EQ(rows.front().origin.text(), QStringLiteral("matched note.wav"));

    // The voice goes into slot 2 and keeps the candidate's name.
    window->candidateToSlot(2);
    ASSERT_TRUE(form->voiceSlots().at(2).has_value());
    EXPECT_EQ(form->voiceSlots().at(2)->name, QStringLiteral("note match 1"));

    // The library may already hold entries, so the check is for exactly one more rather than for a
    // fixed count.
    const int entries = form->library().rowCount();
    window->candidateToLibrary();
    EXPECT_EQ(form->library().rowCount(), entries + 1);
}

TEST_F(MatchWindowTest, ASilentFileIsRefusedAndALongSearchIsCancelled)
{
    // This writes a file of all-zero samples next to the note.
    writeNote(folder.filePath(QStringLiteral("silent.wav")), 0.0);
    // The file is opened directly, with no drop event.
    window->openTarget(folder.filePath(QStringLiteral("silent.wav")));
    QTRY_VERIFY_WITH_TIMEOUT(window->status().startsWith(QStringLiteral("Not matched")), 20000);
    EXPECT_TRUE(window->status().contains(QStringLiteral("is silent"))) << window->status().toStdString();
    // No target was accepted, so the match button stays disabled.
    EXPECT_FALSE(window->findChild<QPushButton*>(QStringLiteral("match"))->isEnabled());

    window->openTarget(note);
    QTRY_VERIFY_WITH_TIMEOUT(form->matchRun().target().has_value(), 20000);
    // A 600-second budget guarantees the search is still running when the cancel arrives.
    window->findChild<QSpinBox*>(QStringLiteral("seconds"))->setValue(600);
    window->startMatch();
    // Cancel comes straight after start, before the search has had a chance to finish by itself.
    window->cancelMatch();
    // Cancelling ends asynchronously, so the test waits until the run stops before reading the
    // status.
    QTRY_VERIFY_WITH_TIMEOUT(!form->matchRun().running(), 20000);
    EXPECT_TRUE(window->status().startsWith(QStringLiteral("Cancelled"))) << window->status().toStdString();
}

}  // namespace
}  // namespace velmora
