/*
 * Builds the program's error notices from fixed twips layouts and handles how they close. The
 * constructor lays out the red banner, the message, an optional caller line and the OK button,
 * then starts a timer whose timeout hides the notice. showModally waits in a local event loop for
 * the hidden signal, which hideEvent sends on any hide. pressOk is reached by the button or by
 * Escape through reject: it hides the notice, runs the follow-up under the runningFollowUp_ guard,
 * then stops the timer. closeByItself hides the notice and never runs the follow-up.
 */
#include "notices.h"

#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "twips.h"
#include "window_place.h"

namespace velmora {
namespace {

// Fixed in size and with a caller line; the message wraps inside its own box.
const NoticeLayout kErrDialog{
    "ErrDialog", "Timer1", {0, 0, 2895, 2295}, {1095, 240, 705, 195}, "Not a PSS sound bank message",
    {300, 720, 2295, 435}, false, {900, 1350, 1215, 375}, TwipsRect{360, 1980, 2265, 285}, true,
};

// Resizable and with no caller line; the message label is sized to its one-line text, so only the
// corner of messagePlace counts.
const NoticeLayout kErrRandom{
    "ErrRandom", "Timer2", {0, 0, 2730, 1605}, {1005, 0, 705, 195}, "No bank loaded ",
    {630, 480, 1455, 195}, true, {810, 930, 1215, 375}, std::nullopt, false,
};

QLabel* makeErrorBanner(QWidget* notice, const TwipsRect& place)
{
    auto* banner = new QLabel(QStringLiteral("ERROR"), notice);
    banner->setObjectName(QStringLiteral("Label1"));
    banner->setFont(captionFont());
    banner->setAlignment(Qt::AlignCenter);
    banner->setStyleSheet(QStringLiteral("QLabel { color: white; background-color: red; }"));
    // Only x and y of errorPlace are used: the zero size lets placeLabel fit the banner to its
    // text.
    placeLabel(banner, {place.x, place.y, 0, 0});
    return banner;
}

}  // namespace

Notice::Notice(const NoticeLayout& layout, QWidget* owner, std::chrono::milliseconds autoClose)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QString::fromLatin1(layout.name));
    setWindowTitle(QString());
    paintWhite(this);
    const QSize size(pixels(layout.clientArea.width), pixels(layout.clientArea.height));
    resize(size);
    if (layout.fixedBorder)
        setFixedSize(size);

    makeErrorBanner(this, layout.errorPlace);

    auto* message = new QLabel(QString::fromLatin1(layout.message), this);
    message->setObjectName(QStringLiteral("Label2"));
    message->setFont(captionFont());
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(!layout.sizeMessageToText);
    const TwipsRect& place = layout.messagePlace;
    placeLabel(message, layout.sizeMessageToText ? TwipsRect{place.x, place.y, 0, 0} : place);

    // Without a callerPlace the pointer stays null, and setCallerText relies on that to ignore the
    // text.
    if (layout.callerPlace) {
        callerLabel_ = new QLabel(this);
        callerLabel_->setObjectName(QStringLiteral("Label3"));
        callerLabel_->setGeometry(pixelRect(*layout.callerPlace));
    }

    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setObjectName(QStringLiteral("OKButton"));
    okButton_->setFont(captionFont());
    okButton_->setAutoDefault(false);
    okButton_->setGeometry(pixelRect(layout.okPlace));
    paintWhiteFace(okButton_);
    connect(okButton_, &QPushButton::clicked, this, &Notice::pressOk);

    // The first use of a notice starts its timer; "OK" stops it for good.
    timer_ = new QTimer(this);
    timer_->setObjectName(QString::fromLatin1(layout.timerName));
    // The timer repeats until it is stopped. Both closing paths stop it, so after either one it
    // does not fire again.
    timer_->setInterval(autoClose);
    connect(timer_, &QTimer::timeout, this, &Notice::closeByItself);
    timer_->start();
}

void Notice::setCallerText(const QString& text)
{
    if (callerLabel_)
        callerLabel_->setText(text);
}

void Notice::showModally()
{
    if (!isVisible())
        showCentred(Qt::ApplicationModal);
    // This is also reached when the notice was already visible, so a second caller blocks until
    // that same hide. Any hide ends the wait, whether it comes from OK, Escape or the timer.
    QEventLoop waitForOk;
    connect(this, &Notice::hidden, &waitForOk, &QEventLoop::quit);
    waitForOk.exec();
}

void Notice::showModelessly()
{
    if (!isVisible())
        showCentred(Qt::NonModal);
}

void Notice::showCentred(Qt::WindowModality modality)
{
    setWindowModality(modality);
    centreOnScreen(this);
    show();
}

void Notice::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    emit hidden();
}

void Notice::reject()
{
    // Escape answers the notice like its "OK", so the timer and the follow-up keep their order.
    pressOk();
}

// Closing by itself leads nowhere: a file dialog that opened with no one
// asking for it would surprise whoever comes back to the window.
void Notice::closeByItself()
{
    // During the follow-up the notice is already hidden but the timer still runs. A tick at that
    // point is ignored, and pressOk stops the timer once the follow-up returns.
    if (runningFollowUp_)
        return;
    hide();
    timer_->stop();
}

void Notice::pressOk()
{
    // A press while the follow-up still runs must not start it a second time.
    if (runningFollowUp_)
        return;
    hide();
    if (followUp_) {
        // The flag is set only for the length of the call, so an OK pressed after the notice is
        // shown again runs the follow-up again.
        runningFollowUp_ = true;
        followUp_();
        runningFollowUp_ = false;
    }
    timer_->stop();
}

const NoticeLayout& errDialogLayout()
{
    return kErrDialog;
}

const NoticeLayout& errRandomLayout()
{
    return kErrRandom;
}

}  // namespace velmora
