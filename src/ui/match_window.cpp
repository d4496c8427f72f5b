/*
 * Lets the user load a recording of one note, run a timed search for the voices that sound nearest
 * to it, then audition, compare and export those candidates. Loading and searching belong to
 * MatchRun. The window reacts to its targetLoaded, targetRefused, progressed and finished signals
 * by refreshing the target label, the candidate list, the buttons and the two sound pictures. The
 * list shows at most the first five entries of run_.best(), and every candidate action goes
 * through chosenVoice, so a row with no matching result does nothing. Sound output is opened on
 * first playback through the seams, and exports go to the session or to seam callbacks, each
 * reporting in the status line.
 */
#include "match_window.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>

#include "dropped_files.h"
#include "editor/edit_session.h"
#include "editor/match_run.h"
#include "match/sound_measure.h"
#include "match/voice_search.h"
#include "window_place.h"

namespace velmora {

namespace {

// Both picture labels are fixed at this size, and every picture is scaled to it.
constexpr QSize kPictureSize{360, 180};
// Dynamic range of the colour scale: cells this far or further below the loudest cell all get the
// darkest colour.
constexpr double kPictureRangeDb = 60.0;
// Bounds the candidate list and the number of digit shortcuts, 1 to 5.
constexpr int kShownCandidates = 5;

// The fine layer of a sound's picture: time across, low bands at the bottom,
// the loudest cell bright and 60 dB below it dark.
QPixmap pictureOf(std::span<const float> samples)
{
    const match::SoundPicture picture = match::pictureOf(samples);
    // Only layers[0] is drawn.
    const match::SoundPicture::Layer& layer = picture.layers[0];
    // A sound with no frames or bands gives a null pixmap, which clears the label it is set on.
    if (layer.frames == 0 || layer.bands == 0)
        return {};
    // One pixel per cell, frames across and bands down, before the scale to kPictureSize.
    QImage image(static_cast<int>(layer.frames), static_cast<int>(layer.bands), QImage::Format_RGB32);
    for (std::size_t frame = 0; frame < layer.frames; ++frame) {
        for (std::size_t band = 0; band < layer.bands; ++band) {
            // Cells are stored frame by frame, so cell (frame, band) is at frame * bands + band.
            const double db = layer.db[frame * layer.bands + band];
            // Example: loudest -10 dB and a cell at -40 dB give (-40 + 10 + 60) / 60 = 0.5; a cell
            // at -75 dB clamps to 0.
            const double level = std::clamp((db - layer.loudestDb + kPictureRangeDb) / kPictureRangeDb, 0.0, 1.0);
            // Hue runs from 0.66 at level 0 to 0.16 at level 1, and brightness from 0.1 to 1.0;
            // level 0.5 gives hue 0.41 and brightness 0.55.
            const QColor colour = QColor::fromHsvF(static_cast<float>(0.66 - 0.5 * level), 0.9f, static_cast<float>(0.1 + 0.9 * level));
            image.setPixel(static_cast<int>(frame), static_cast<int>(layer.bands - 1 - band), colour.rgb());
        }
    }
    // Aspect ratio is ignored, so a short note and a long one both fill the same 360 by 180 area.
    return QPixmap::fromImage(image.scaled(kPictureSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

QLabel* pictureLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFixedSize(kPictureSize);
    label->setFrameShape(QFrame::StyledPanel);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

// player_ is built with the sample count of the longest note plus 0.1 s at kMatchRate.
MatchWindow::MatchWindow(EditSession& session, MatchRun& run, MatchSeams seams, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), run_(run), seams_(std::move(seams)),
      player_(static_cast<std::size_t>((match::kLongestNoteSeconds + 0.1) * match::kMatchRate))
{
    setObjectName(QStringLiteral("MatchWindow"));
    setWindowTitle(tr("Match a Sound: the nearest voices to a recorded note"));
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildSettings());
    layout->addWidget(buildPictures());
    layout->addWidget(buildCandidates(), 1);
    status_ = new QLabel(tr("Open or drop a file of one note (WAV, FLAC or Ogg)"), this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);
    layout->addWidget(status_);
    // showTarget also clears the old candidates and picture, because they belong to the previous
    // target.
    connect(&run_, &MatchRun::targetLoaded, this, [this] {
        showTarget();
        setStatus(tr("Ready: Match looks for the voices nearest to it"));
    });
    // openTarget disabled Match, so it comes back only if a target from an earlier load is still
    // held.
    connect(&run_, &MatchRun::targetRefused, this, [this](const QString& why) {
        match_->setEnabled(run_.target().has_value());
        setStatus(tr("Not matched: %1").arg(why));
    });
    connect(&run_, &MatchRun::progressed, this, &MatchWindow::showProgress);
    // showProgress runs first so the list and buttons show the final results before the summary;
    // "none" covers a search that kept nothing.
    connect(&run_, &MatchRun::finished, this, [this](bool cancelled) {
        showProgress();
        const QString best = run_.best().empty() ? tr("none") : QString::number(run_.best().front().distance, 'f', 3);
        setStatus((cancelled ? tr("Cancelled after %1 voices heard; the nearest: %2")
                             : tr("Done: %1 voices heard; the nearest: %2"))
                      .arg(run_.renders())
                      .arg(best));
    });
    addPlayKeys();
    // Before any load this shows "No sound yet" and sets Match and Cancel to their idle states.
    showTarget();
    fitWithinScreen(*this);
}

// T, Space and 1 to 5 play wherever the focus is in the window, a button
// that was just clicked included (whose own Space would click it again); a
// spin box being typed in keeps its digits.
void MatchWindow::addPlayKeys()
{
    // Each shortcut covers the window and all its children; auto-repeat is off so a held key does
    // not restart playback again and again.
    const auto key = [this](int pressed, auto run) {
        auto* shortcut = new QShortcut(QKeySequence(pressed), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        shortcut->setAutoRepeat(false);
        connect(shortcut, &QShortcut::activated, this, run);
    };
    key(Qt::Key_T, [this] { playTarget(); });
    key(Qt::Key_Space, [this] { toggleAB(); });
    // Qt's digit key codes are consecutive, so candidates 0 to 4 map to keys 1 to 5.
    for (int candidate = 0; candidate < kShownCandidates; ++candidate)
        key(Qt::Key_1 + candidate, [this, candidate] { playCandidate(candidate); });
}

MatchWindow::~MatchWindow()
{
    // output_ exists only after a successful first playback, so a window that never played closes
    // nothing.
    if (output_)
        output_->close();
}

QWidget* MatchWindow::buildSettings()
{
    auto* area = new QWidget(this);
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* open = new QPushButton(tr("&Open Sound..."), area);
    open->setObjectName(QStringLiteral("openSound"));
    connect(open, &QPushButton::clicked, this, &MatchWindow::chooseTarget);
    grid->addWidget(open, 0, 0);
    target_ = new QLabel(area);
    target_->setObjectName(QStringLiteral("target"));
    target_->setWordWrap(true);
    grid->addWidget(target_, 0, 1, 1, 5);

    auto* noteLabel = new QLabel(tr("&Note:"), area);
    note_ = new QSpinBox(area);
    note_->setObjectName(QStringLiteral("note"));
    // -1 shows as "found"; openTarget sends a note only when the value is 0 or more, otherwise the
    // note is left to the file.
    note_->setRange(-1, 127);
    note_->setValue(-1);
    note_->setSpecialValueText(tr("found"));
    noteLabel->setBuddy(note_);
    auto* holdLabel = new QLabel(tr("&Key held (s):"), area);
    hold_ = new QDoubleSpinBox(area);
    hold_->setObjectName(QStringLiteral("hold"));
    // 0 shows as "found"; only a hold above zero is sent in the request.
    hold_->setRange(0.0, match::kLongestNoteSeconds);
    hold_->setSingleStep(0.05);
    hold_->setSpecialValueText(tr("found"));
    holdLabel->setBuddy(hold_);
    auto* secondsLabel = new QLabel(tr("&Seconds:"), area);
    seconds_ = new QSpinBox(area);
    seconds_->setObjectName(QStringLiteral("seconds"));
    // Search budget in seconds, handed to SearchSettings by startMatch.
    seconds_->setRange(1, 600);
    seconds_->setValue(20);
    secondsLabel->setBuddy(seconds_);
    // A note or key-off given anew reads the file again with it.
    for (auto* changed : {static_cast<QAbstractSpinBox*>(note_), static_cast<QAbstractSpinBox*>(hold_)})
        connect(changed, &QAbstractSpinBox::editingFinished, this, [this] {
            // editingFinished also fires on Enter or loss of focus with no change, which still
            // reloads; nothing reloads before a file was chosen or while a search runs.
            if (!targetPath_.isEmpty() && !run_.running())
                openTarget(targetPath_);
        });
    grid->addWidget(noteLabel, 1, 0);
    grid->addWidget(note_, 1, 1);
    grid->addWidget(holdLabel, 1, 2);
    grid->addWidget(hold_, 1, 3);
    grid->addWidget(secondsLabel, 1, 4);
    grid->addWidget(seconds_, 1, 5);

    match_ = new QPushButton(tr("&Match"), area);
    match_->setObjectName(QStringLiteral("match"));
    connect(match_, &QPushButton::clicked, this, &MatchWindow::startMatch);
    cancel_ = new QPushButton(tr("&Cancel"), area);
    cancel_->setObjectName(QStringLiteral("cancel"));
    connect(cancel_, &QPushButton::clicked, this, &MatchWindow::cancelMatch);
    progress_ = new QProgressBar(area);
    progress_->setObjectName(QStringLiteral("progress"));
    // 0 to 1000 gives steps of a tenth of a percent, filled in by showProgress.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    grid->addWidget(match_, 2, 0);
    grid->addWidget(cancel_, 2, 1);
    grid->addWidget(progress_, 2, 2, 1, 4);
    return area;
}

QWidget* MatchWindow::buildPictures()
{
    auto* area = new QWidget(this);
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    // Each tuple carries the address of the member pointer, so the loop fills targetPicture_ and
    // candidatePicture_ in turn.
    for (auto [title, picture, name] : {std::tuple{tr("Target"), &targetPicture_, "targetPicture"},
                                         std::tuple{tr("Candidate"), &candidatePicture_, "candidatePicture"}}) {
        auto* box = new QGroupBox(title, area);
        auto* inside = new QVBoxLayout(box);
        *picture = pictureLabel(QLatin1String(name), box);
        inside->addWidget(*picture);
        row->addWidget(box);
    }
    return area;
}

QWidget* MatchWindow::buildCandidates()
{
    auto* box = new QGroupBox(tr("Nearest voices"), this);
    auto* row = new QHBoxLayout(box);
    candidates_ = new QListWidget(box);
    candidates_->setObjectName(QStringLiteral("candidates"));
    candidates_->setAccessibleName(tr("Nearest voices, nearest first"));
    // Row changes made by the user redraw the candidate picture; showProgress blocks this signal
    // while it rebuilds the list.
    connect(candidates_, &QListWidget::currentRowChanged, this, [this] { showCandidatePicture(); });
    // Activation (double click or Enter) plays the row that is current.
    connect(candidates_, &QListWidget::itemActivated, this, [this] { playCandidate(selectedCandidate()); });
    row->addWidget(candidates_, 1);
    auto* actions = new QVBoxLayout;
    const auto add = [&](const char* name, const QString& caption, auto run) {
        auto* button = new QPushButton(caption, box);
        button->setObjectName(QLatin1String(name));
        connect(button, &QPushButton::clicked, this, run);
        actions->addWidget(button);
    };
    add("playTarget", tr("Play &Target (T)"), [this] { playTarget(); });
    add("playCandidate", tr("&Play Candidate (1-5)"), [this] { playCandidate(selectedCandidate()); });
    add("toggleAB", tr("A/&B (Space)"), [this] { toggleAB(); });
    add("toPanel", tr("To Pane&l"), [this] { candidateToPanel(); });
    add("toLibrary", tr("To Librar&y"), [this] { candidateToLibrary(); });
    add("toCollection", tr("To Coll&ection"), [this] { candidateToCollection(); });
    slot_ = new QComboBox(box);
    slot_->setObjectName(QStringLiteral("slot"));
    slot_->setAccessibleName(tr("Bank slot"));
    // Items are shown as Slot 1 to 5, but their zero-based index is what candidateToSlot receives.
    for (int slot = 1; slot <= 5; ++slot)
        slot_->addItem(tr("Slot %1").arg(slot));
    actions->addWidget(slot_);
    add("toSlot", tr("To Ban&k Slot"), [this] { candidateToSlot(slot_->currentIndex()); });
    actions->addStretch(1);
    row->addLayout(actions);
    return box;
}

void MatchWindow::chooseTarget()
{
    const FileDialogRequest request{FileDialogRequest::Open, tr("Open a sound of one note")};
    std::optional<QString> chosen;
    // A chooseFile seam replaces the dialog; from the dialog an empty path means the user
    // cancelled, and nothing opens.
    if (seams_.chooseFile) {
        chosen = seams_.chooseFile(request);
    } else {
        const QString path = QFileDialog::getOpenFileName(this, request.title, {},
                                                          tr("Sounds (*.wav *.flac *.ogg *.oga *.aif *.aiff);;All files (*)"));
        if (!path.isEmpty())
            chosen = path;
    }
    if (chosen)
        openTarget(*chosen);
}

void MatchWindow::openTarget(const QString& path)
{
    match::TargetRequest request;
    if (note_->value() >= 0)
        request.note = note_->value();
    if (hold_->value() > 0)
        request.holdSeconds = hold_->value();
    // Kept so a later note or hold edit can read the same file again.
    targetPath_ = path;
    // Match stays off until targetLoaded or targetRefused sets it again.
    match_->setEnabled(false);
    run_.load(path, request);
    setStatus(tr("Reading %1...").arg(QFileInfo(path).fileName()));
}

void MatchWindow::showTarget()
{
    const auto& target = run_.target();
    // Match needs a target and an idle run; Cancel is on only while running.
    match_->setEnabled(target.has_value() && !run_.running());
    cancel_->setEnabled(run_.running());
    if (!target) {
        target_->setText(tr("No sound yet"));
        targetPicture_->setPixmap({});
        return;
    }
    // Example: a file piano.wav read as A4 might show "piano.wav: A4 (440.0 Hz), key held 1.20 s
    // of 2.50 s".
    target_->setText(tr("%1: %2 (%3 Hz), key held %4 s of %5 s")
                         .arg(QFileInfo(QString::fromStdString(target->source)).fileName(), QString::fromStdString(match::noteName(target->note)))
                         .arg(target->pitchHz, 0, 'f', 1)
                         .arg(target->holdSeconds, 0, 'f', 2)
                         .arg(target->lengthSeconds, 0, 'f', 2));
    targetPicture_->setPixmap(pictureOf(target->samples));
    // Candidates and progress from an earlier target no longer apply, so they are reset.
    candidates_->clear();
    candidatePicture_->setPixmap({});
    progress_->setValue(0);
}

void MatchWindow::startMatch()
{
    // The search starts from the session's current panel and respects its locks.
    match::SearchSettings settings{.seconds = static_cast<double>(seconds_->value())};
    settings.start = session_.panel();
    settings.locks = session_.locks();
    // A refused start is reported as a missing target, and the buttons are left as they were.
    if (!run_.start(settings))
        return setStatus(tr("Open a sound first"));
    match_->setEnabled(false);
    cancel_->setEnabled(true);
    setStatus(tr("Matching for %1 s...").arg(seconds_->value()));
}

void MatchWindow::cancelMatch()
{
    // Buttons and status are updated later by the progressed and finished handlers.
    run_.cancel();
}

void MatchWindow::showProgress()
{
    // The 1 ms floor avoids dividing by zero; e.g. 5 s used of a 20 s budget gives 250 of 1000,
    // and overrun is capped at 1000.
    const double budget = std::max(run_.budgetSeconds(), 1e-3);
    progress_->setValue(static_cast<int>(1000.0 * std::min(run_.seconds() / budget, 1.0)));
    // Once stopped, the bar is full if anything was found and empty otherwise, whatever the time
    // used.
    if (!run_.running())
        progress_->setValue(run_.best().empty() ? 0 : 1000);
    match_->setEnabled(run_.target().has_value() && !run_.running());
    cancel_->setEnabled(run_.running());
    // The current row is remembered before the list is rebuilt; no selection (-1) becomes row 0.
    const int chosen = std::max(0, candidates_->currentRow());
    // Without the blocker, clear and setCurrentRow would each redraw the picture; it is redrawn
    // once at the end instead.
    const QSignalBlocker quiet(candidates_);
    candidates_->clear();
    const auto& best = run_.best();
    for (std::size_t i = 0; i < best.size() && i < kShownCandidates; ++i)
        candidates_->addItem(tr("%1   distance %2").arg(candidateName(static_cast<int>(i))).arg(best[i].distance, 0, 'f', 3));
    if (candidates_->count() > 0)
        candidates_->setCurrentRow(std::min(chosen, candidates_->count() - 1));
    if (run_.running())
        setStatus(tr("Matching: %1 voices heard, nearest %2")
                      .arg(run_.renders())
                      .arg(best.empty() ? tr("none yet") : QString::number(best.front().distance, 'f', 3)));
    showCandidatePicture();
}

void MatchWindow::showCandidatePicture()
{
    const auto voice = chosenVoice();
    if (!voice || !run_.target()) {
        candidatePicture_->setPixmap({});
        return;
    }
    // The chosen voice is rendered again like the target on every call, so each selection change
    // costs a render.
    candidatePicture_->setPixmap(pictureOf(match::renderLikeTarget(*voice, *run_.target())));
}

int MatchWindow::selectedCandidate() const
{
    return candidates_->currentRow();
}

int MatchWindow::candidateCount() const
{
    return candidates_->count();
}

void MatchWindow::selectCandidate(int candidate)
{
    if (candidate >= 0 && candidate < candidates_->count())
        candidates_->setCurrentRow(candidate);
}

std::optional<PanelSnapshot> MatchWindow::chosenVoice()
{
    const int chosen = selectedCandidate();
    // No selection, or a row beyond the current results, yields nothing, and every caller treats
    // that as "match first".
    if (chosen < 0 || chosen >= static_cast<int>(run_.best().size()))
        return std::nullopt;
    return run_.best()[static_cast<std::size_t>(chosen)].panel;
}

QString MatchWindow::candidateName(int candidate) const
{
    // completeBaseName drops the extension, so piano.wav gives "piano match 1" for the first row;
    // without a target the name begins with an empty file part.
    const QString file = run_.target() ? QFileInfo(QString::fromStdString(run_.target()->source)).completeBaseName() : QString();
    return tr("%1 match %2").arg(file).arg(candidate + 1);
}

bool MatchWindow::play(const std::vector<float>& samples, const QString& what)
{
    // The output is made and opened only once; a failed open drops it, so the next play tries
    // again.
    if (!output_ && seams_.makeOutput) {
        output_ = seams_.makeOutput();
        const audio::AudioOpenResult opened = audio::openChosenOrFirst(*output_, seams_.audioChoice, player_);
        if (!opened.open) {
            output_.reset();
            setStatus(QString::fromStdString(opened.status));
            return false;
        }
    }
    // Covers both no makeOutput seam and the player refusing the samples.
    if (!output_ || !player_.play(samples, match::kMatchRate, output_->isOpen())) {
        setStatus(tr("No sound to play %1 on").arg(what));
        return false;
    }
    setStatus(tr("Playing %1").arg(what));
    return true;
}

void MatchWindow::playTarget()
{
    if (!run_.target())
        return setStatus(tr("Open a sound first"));
    // playingTarget_ is true only when the target really started, which steers toggleAB.
    playingTarget_ = play(run_.target()->samples, tr("the target"));
}

void MatchWindow::playCandidate(int candidate)
{
    // Out-of-range numbers leave the selection alone, so the currently selected candidate plays
    // instead.
    selectCandidate(candidate);
    const auto voice = chosenVoice();
    if (!voice || !run_.target())
        return setStatus(tr("Match first, then play a candidate"));
    // playingTarget_ changes only when the candidate really started playing.
    if (play(match::renderLikeTarget(*voice, *run_.target()), candidateName(selectedCandidate())))
        playingTarget_ = false;
}

void MatchWindow::toggleAB()
{
    // Target and candidate alternate; with no candidate to play, Space always plays the target.
    if (playingTarget_ && chosenVoice())
        playCandidate(selectedCandidate());
    else
        playTarget();
}

void MatchWindow::candidateToPanel()
{
    const auto voice = chosenVoice();
    if (!voice)
        return setStatus(tr("Match first, then choose a candidate"));
    // The panel change goes through session_.record under the label "Match to panel".
    session_.record(tr("Match to panel"), [&] { session_.putGenerated(*voice); });
    setStatus(tr("%1 is on the panel").arg(candidateName(selectedCandidate())));
}

void MatchWindow::candidateToLibrary()
{
    const auto voice = chosenVoice();
    // A missing toLibrary seam gets the same message as a missing candidate.
    if (!voice || !seams_.toLibrary)
        return setStatus(tr("Match first, then choose a candidate"));
    seams_.toLibrary(*voice, candidateName(selectedCandidate()));
    setStatus(tr("%1 is in the library").arg(candidateName(selectedCandidate())));
}

void MatchWindow::candidateToCollection()
{
    const auto voice = chosenVoice();
    if (!voice || !seams_.toCollection)
        return setStatus(tr("Match first, then choose a candidate"));
    const QString name = candidateName(selectedCandidate());
    // The seam returns failure text on failure and nothing on success; the target's source path
    // goes along with the voice.
    if (const auto failure = seams_.toCollection(*voice, name, QString::fromStdString(run_.target()->source)))
        return setStatus(tr("%1 was not kept in the collection: %2").arg(name, *failure));
    setStatus(tr("%1 is in the collection").arg(name));
}

void MatchWindow::candidateToSlot(int slot)
{
    const auto voice = chosenVoice();
    if (!voice || !seams_.toSlot)
        return setStatus(tr("Match first, then choose a candidate"));
    // slot is zero-based here and shown one-based in the status.
    seams_.toSlot(*voice, candidateName(selectedCandidate()), slot);
    setStatus(tr("%1 is in slot %2").arg(candidateName(selectedCandidate())).arg(slot + 1));
}

QString MatchWindow::status() const
{
    return status_->text();
}

QString MatchWindow::targetText() const
{
    return target_->text();
}

void MatchWindow::setStatus(const QString& text)
{
    status_->setText(text);
}

void MatchWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Drags are accepted only when they carry at least one local file.
    if (!localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MatchWindow::dropEvent(QDropEvent* event)
{
    const QStringList files = localFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    // Only the first dropped file is opened, with the current note and hold settings.
    openTarget(files.front());
}

void MatchWindow::hideEvent(QHideEvent* event)
{
    // Hiding the window stops any sound still playing.
    player_.stop();
    QWidget::hideEvent(event);
}

}  // namespace velmora
