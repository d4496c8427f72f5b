/*
 * Holds the voice being edited and turns each change into history steps by diffing against
 * recorded snapshots of the voice, library and generation. record runs a change, compares the
 * result with those snapshots, pushes a step and refreshes them. apply puts a stored state back
 * quietly and resets the snapshots, so the next record diffs from the restored state. Compare
 * swaps between the reference voice and the saved edited voice. Library model signals keep the
 * snapshot current for changes made outside any command.
 */
#include "edit_session.h"

#include <QScopeGuard>
#include <QScopedValueRollback>

#include "core/init_voice.h"
#include "core/pack.h"
#include "library/hex_text.h"
#include "librarian.h"

namespace velmora {
namespace {

QString checksumCaption(int checksum)
{
    return QStringLiteral("CheckSumm = ") + QString::number(checksum);
}

// A control's steps merge while the user keeps at that one control.
int mergeKeyOf(const ControlSpec& control)
{
    const auto controls = panelControls();
    // The key is the control's index in panelControls(), so `control` must be an element of that
    // span, not a copy. For example, the third control gives key 2.
    return static_cast<int>(&control - controls.data());
}

}  // namespace

EditSession::EditSession(Librarian& library, const PanelSnapshot& start, QObject* parent)
    : QObject(parent), library_(library)
{
    voice_.panel = start;
    // Entries added from outside any command (a test, the collection) are part of every state after them.
    LibraryModel& model = library_.model();
    connect(&model, &LibraryModel::modelReset, this, &EditSession::libraryChangedOutsideHistory);
    connect(&model, &LibraryModel::rowsInserted, this, &EditSession::libraryChangedOutsideHistory);
    connect(&model, &LibraryModel::rowsRemoved, this, &EditSession::libraryChangedOutsideHistory);
    connect(&model, &LibraryModel::dataChanged, this, &EditSession::libraryChangedOutsideHistory);
    // The baselines start equal to the initial state, so the first edit is diffed against `start`.
    recordedVoice_ = voice_;
    recordedLibrary_ = library_.state();
    recordedLibraryVersion_ = library_.model().version();
    reference_ = voice_;
}

VoiceBuffer EditSession::packedVoice(const PanelSnapshot& panel) const
{
    // Packing goes onto a copy of the current buffer, so slots the panel does not cover keep their
    // values and voice_ is left unchanged.
    VoiceBuffer voice = voice_.voice;
    packVoice(panel, voice);
    return voice;
}

void EditSession::controlChanged(const ControlSpec& control, const PanelSnapshot& panel)
{
    // While a history state is put back, the view's echo of it must not become a new step.
    if (applying_)
        return;
    // Inside an enclosing record, a control change only updates the panel, and the outer call
    // makes the step.
    if (recording_ > 0) {
        voice_.panel = panel;
        return;
    }
    // Editing while comparing goes on from the voice that is shown.
    stopComparing();
    panelEdited_ = true;
    // The lambda holds `panel` by reference, which is safe here because record runs it before
    // returning.
    record(QString::fromUtf8(control.caption.data(), static_cast<qsizetype>(control.caption.size())),
           [this, &panel] { voice_.panel = panel; }, mergeKeyOf(control));
}

void EditSession::record(const QString& what, const std::function<void()>& change, int mergeKey)
{
    // Nested calls, and calls during apply, run unrecorded, so their effects join the outer step
    // or none.
    if (recording_ > 0 || applying_) {
        change();
        return;
    }
    ++recording_;
    {
        // The guard lowers the depth even if `change` throws.
        const auto done = qScopeGuard([this] { --recording_; });
        change();
    }
    // The library is compared (and copied) only when its version or selection says it may have changed.
    std::optional<LibraryState> library;
    if (library_.model().version() != recordedLibraryVersion_ || library_.selected() != recordedLibrary_.selected)
        library = library_.state();
    const bool voiceChanged = voice_ != recordedVoice_;
    const bool libraryChanged = library && *library != recordedLibrary_;
    const bool generationChanged = generation_ != recordedGeneration_;
    // A change that altered nothing, such as a slider set to its current value, adds no step and
    // emits no signal.
    if (!voiceChanged && !libraryChanged && !generationChanged)
        return;
    EditStep step{what, recordedVoice_, voice_, std::nullopt, std::nullopt, mergeKey};
    if (libraryChanged) {
        step.libraryBefore = std::move(recordedLibrary_);
        step.libraryAfter = *library;
    }
    if (generationChanged) {
        step.generationBefore = recordedGeneration_;
        step.generationAfter = generation_;
    }
    history_.push(std::move(step));
    recordedVoice_ = voice_;
    if (library)
        recordedLibrary_ = std::move(*library);
    // The version is refreshed even when the library compared equal, so the next record can skip
    // the comparison.
    recordedLibraryVersion_ = library_.model().version();
    recordedGeneration_ = generation_;
    emit historyChanged();
    if (voiceChanged)
        emit this->voiceChanged();
}

void EditSession::setPanel(const PanelSnapshot& panel)
{
    stopComparing();
    voice_.panel = panel;
    panelEdited_ = true;
    emit panelShown(voice_.panel);
}

void EditSession::putGenerated(const PanelSnapshot& generated)
{
    // Locked parameters are taken from the panel as it is now.
    setPanel(keepingLocked(voice_.panel, generated, locks_));
}

void EditSession::setGeneration(GenerationRef generation)
{
    generation_ = std::move(generation);
    emit generationShown();
}

void EditSession::notePanelMade(Lineage lineage)
{
    panelMade_ = std::pair{voice_.panel, std::move(lineage)};
}

std::optional<Lineage> EditSession::panelMade() const
{
    // Any later change to the panel makes the noted lineage stale.
    if (!panelMade_ || panelMade_->first != voice_.panel)
        return std::nullopt;
    return panelMade_->second;
}

void EditSession::initVoice()
{
    setPanel(velmora::initVoice(voice_.panel));
}

std::string EditSession::pack()
{
    const int checksum = packVoice(voice_.panel, voice_.voice);
    voice_.checksumText = checksumCaption(checksum);
    panelEdited_ = false;
    emit checksumShown(voice_.checksumText);
    return dumpHexText(voice_.voice);
}

bool EditSession::decode(std::string_view text)
{
    // The flag is read before rememberReference clears it.
    const bool editsReplaced = panelEdited_;
    stopComparing();
    const DecodedVoice decoded = decodeLibraryText(text, voice_.tokens, voice_.voice);
    voice_.panel = decoded.panel;
    voice_.checksumText = checksumCaption(decoded.checksum);
    show();
    rememberReference();
    return editsReplaced;
}

bool EditSession::decodeDump(std::span<const std::uint8_t> dump)
{
    // An entry's decoding reads its hex text, quirks and all; the same text gives the same panel.
    return decode(BytesToHexText(dump));
}

void EditSession::rememberReference()
{
    reference_ = voice_;
    panelEdited_ = false;
}

// The switch itself is no step of the history, but it ends any merge: an
// edit after it never joins a step made before it.
bool EditSession::compare()
{
    const VoiceState shown = voice_;
    // A first call saves the shown voice. apply ends any compare before showing the new one, so
    // comparedAway_ is set only afterwards.
    const bool toReference = !comparedAway_;
    apply(toReference ? reference_ : *comparedAway_, std::nullopt, std::nullopt);
    if (toReference)
        comparedAway_ = shown;
    history_.endMerge();
    emit comparingChanged(toReference);
    return toReference;
}

void EditSession::stopComparing()
{
    if (!comparedAway_)
        return;
    comparedAway_.reset();
    emit comparingChanged(false);
}

void EditSession::undo()
{
    // At either end of the history nothing is applied, but historyChanged is still emitted.
    if (const EditStep* step = history_.stepBack())
        apply(step->voiceBefore, step->libraryBefore, step->generationBefore);
    emit historyChanged();
}

void EditSession::redo()
{
    if (const EditStep* step = history_.stepForward())
        apply(step->voiceAfter, step->libraryAfter, step->generationAfter);
    emit historyChanged();
}

// Puts a state back without recording it and without decoding the entry it selects.
void EditSession::apply(const VoiceState& voice, const std::optional<LibraryState>& library,
                        const std::optional<GenerationRef>& generation)
{
    // applying_ stays true until the function returns. It silences control echoes and library
    // signals, and is restored on every exit.
    const QScopedValueRollback<bool> quiet(applying_, true);
    stopComparing();
    voice_ = voice;
    show();
    // The library and the generation change only when the step carried them, so undoing a slider
    // step leaves the library untouched.
    if (library)
        library_.restore(*library);
    if (generation)
        setGeneration(*generation);
    // The baselines are reset to the restored state, so the next record does not count it as a
    // change.
    recordedVoice_ = voice_;
    recordedLibrary_ = library_.state();
    recordedLibraryVersion_ = library_.model().version();
    recordedGeneration_ = generation_;
    emit voiceChanged();  // an undone change reaches the keyboard too
}

void EditSession::show()
{
    emit panelShown(voice_.panel);
    emit checksumShown(voice_.checksumText);
}

void EditSession::libraryChangedOutsideHistory()
{
    // During record or apply, the diff itself covers library changes. Outside them, the baseline
    // absorbs the change so that no later step includes it.
    if (applying_ || recording_ > 0)
        return;
    recordedLibrary_ = library_.state();
    recordedLibraryVersion_ = library_.model().version();
}

}  // namespace velmora
