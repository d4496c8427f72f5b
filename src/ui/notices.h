#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QDialog>

#include "twips.h"

class QLabel;
class QPushButton;
class QTimer;

namespace velmora {

// What tells one notice from the other: its size, its message and where
// things stand, in twips.
struct NoticeLayout {
    const char* name;
    const char* timerName;
    TwipsRect clientArea;  // only the size counts; notices show at the screen's centre
    TwipsRect errorPlace;  // the red "ERROR" banner, sized to its text
    const char* message;
    TwipsRect messagePlace;
    bool sizeMessageToText;
    TwipsRect okPlace;
    std::optional<TwipsRect> callerPlace;  // the line in which a caller names the place of failure
    bool fixedBorder;
};

// A small window that tells the user a command could not do its work. Its
// first use starts a timer that closes it by itself; "OK" hides the notice,
// runs its follow-up and stops the timer, so a notice closes itself at most
// once in a run. Only the user's "OK" leads on to the follow-up.
class Notice : public QDialog {
    Q_OBJECT

public:
    // A first showing closes itself after `autoClose` (3 s in the program).
    Notice(const NoticeLayout& layout, QWidget* owner, std::chrono::milliseconds autoClose);

    // Shows the notice and returns when it has been hidden. A notice that is
    // already on screen is not shown twice: the caller waits for its "OK".
    void showModally();
    // Shows the notice and returns at once.
    void showModelessly();

    // Runs after the user's "OK" has hidden the notice and before the timer stops.
    void setFollowUp(std::function<void()> followUp) { followUp_ = std::move(followUp); }
    // The line naming where the failure happened; notices without one ignore it.
    void setCallerText(const QString& text);

    QPushButton* okButton() const { return okButton_; }
    QTimer* timer() const { return timer_; }

signals:
    void hidden();

public slots:
    void reject() override;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void pressOk();
    void closeByItself();
    void showCentred(Qt::WindowModality modality);

    QPushButton* okButton_ = nullptr;
    QLabel* callerLabel_ = nullptr;
    QTimer* timer_ = nullptr;
    std::function<void()> followUp_;
    bool runningFollowUp_ = false;
};

const NoticeLayout& errDialogLayout();  // "Not a PSS sound bank message"
const NoticeLayout& errRandomLayout();  // "No bank loaded "

}  // namespace velmora
