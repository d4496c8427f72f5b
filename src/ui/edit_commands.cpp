// The main window's history and the commands that shape a voice on the
// panel: undo and redo, Init Voice, New Entry and Compare.

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QUndoStack>

#include "core/init_voice.h"
#include "core/pack.h"
#include "library_model.h"
#include "pss_form.h"
#include "twips.h"

namespace velmora {
namespace {

// A control's steps merge while the user keeps at that one control.
int mergeKeyOf(const ControlSpec& control)
{
    const auto controls = panelControls();
    return static_cast<int>(&control - controls.data());
}

}  // namespace

void PSSForm::recordChange(const QString& what, const std::function<void()>& change, int mergeKey)
{
    if (recording_ > 0 || applying_) {
        change();
        return;
    }
    ++recording_;
    {
        const auto done = qScopeGuard([this] { --recording_; });
        change();
    }
    WindowState after = captureState();
    if (after == recorded_)
        return;
    const bool panelChanged = after.panel != recorded_.panel || after.voice != recorded_.voice;
    history_->push(new StateStep(what, recorded_, after, mergeKey, [this](const WindowState& state) {
        applyState(state);
    }));
    recorded_ = std::move(after);
    if (panelChanged)
        voiceChanged();
}

WindowState PSSForm::captureState() const
{
    return {panel_.snapshot(), voiceBuffer_,       tokenBuffer_,
            checksumm->text(), library_->entries(), selectedEntry()};
}

// Puts a state back without recording it and without decoding the entry it selects.
void PSSForm::applyState(const WindowState& state)
{
    const QScopedValueRollback<bool> quiet(applying_, true);
    stopComparing();
    panel_.apply(state.panel);
    voiceBuffer_ = state.voice;
    tokenBuffer_ = state.tokens;
    checksumm->setText(state.checksumText);
    if (library_->entries() != state.entries)
        library_->restore(state.entries);
    selectEntry(state.selected);
    recorded_ = state;
    voiceChanged();  // an undone change reaches the keyboard too
}

void PSSForm::panelChanged(const ControlSpec& control)
{
    if (applying_ || recording_ > 0)
        return;
    // Editing while comparing goes on from the voice that is shown.
    stopComparing();
    panelEdited_ = true;
    recordChange(captionText(control.caption), [] {}, mergeKeyOf(control));
}

void PSSForm::libraryChangedOutsideHistory()
{
    if (applying_ || recording_ > 0)
        return;
    recorded_.entries = library_->entries();
    recorded_.selected = selectedEntry();
}

void PSSForm::rememberReferenceVoice()
{
    reference_ = captureState();
    panelEdited_ = false;
}

void PSSForm::stopComparing()
{
    comparedAway_.reset();
    buttons_.at("CmdCompare")->setChecked(false);
}

void PSSForm::initVoice()
{
    stopComparing();
    panel_.apply(velmora::initVoice(panel_.snapshot()));
    panelEdited_ = true;
}

// The panel, packed as "Editor to Message" packs it, as a new entry of its own.
void PSSForm::newEntry()
{
    if (library_->full()) {
        setStatus(QStringLiteral(" Library full: Clear List first"));
        return;
    }
    const int checksum = packVoice(panel_.snapshot(), voiceBuffer_);
    checksumm->setText(QStringLiteral("CheckSumm = ") + QString::number(checksum));
    const std::string text = dumpHexText(voiceBuffer_);
    const int row = library_->count();
    appendEntry(QStringLiteral("New voice %1 Length=%2").arg(row).arg(kDumpLength), text);
    {
        // Selected without decoding: the panel already holds this voice.
        const QScopedValueRollback<bool> quiet(applying_, true);
        selectEntry(row);
    }
    TextSysex->setPlainText(QString::fromStdString(text));
    panelEdited_ = false;
    setStatus(QStringLiteral(" New entry added"));
}

// Swaps the panel between the voice as edited and the voice as it was when
// last decoded or sent; the library stays as it is.
void PSSForm::compare()
{
    const WindowState shown = captureState();
    WindowState toShow = comparedAway_ ? *comparedAway_ : reference_;
    const bool comparing = !comparedAway_;
    toShow.entries = shown.entries;
    toShow.selected = shown.selected;
    applyState(toShow);
    if (comparing)
        comparedAway_ = shown;
    buttons_.at("CmdCompare")->setChecked(comparing);
    setStatus(comparing ? QStringLiteral(" Compare: the earlier voice") : QStringLiteral(" Compare off: edited voice"));
}

}  // namespace velmora
