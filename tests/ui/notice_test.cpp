// The two error notices: closing by themselves once, "OK" and its follow-up.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "ui/main_window.h"
#include "ui/notices.h"
#include "ui/twips.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

class NoticeTest : public testing::Test {
protected:
    // This widget is the parent of every notice in these tests.
    QWidget owner;
};

TEST_F(NoticeTest, AFirstNoticeClosesItselfOnceAndLaterOnesWaitForOk)
{
    // The third argument is the self-close interval. 50 ms keeps the test fast, while the real
    // program uses 3000 ms, as the last test shows.
    Notice notice(errDialogLayout(), &owner, 50ms);
    notice.setCallerText(QStringLiteral(" from copy to editor "));
    notice.showModelessly();
    EXPECT_TRUE(notice.isVisible());
    // The first showing hides itself once the timer fires.
    QTRY_VERIFY_WITH_TIMEOUT(!notice.isVisible(), 5000);
    // The timer is stopped once it has closed the notice, not left running.
    EXPECT_FALSE(notice.timer()->isActive());

    // On a second showing the timer is not started again, so only OK can close the notice.
    notice.showModelessly();
    EXPECT_FALSE(notice.timer()->isActive()) << "nothing is left to close it";
    EXPECT_TRUE(notice.isVisible());
    notice.okButton()->click();
    EXPECT_FALSE(notice.isVisible());
}

TEST_F(NoticeTest, OkPressedEarlyLeavesNoTickBehind)
{
    // An OK pressed before the first tick has to stop the timer and run the follow-up exactly
    // once.
    Notice notice(errRandomLayout(), &owner, 50ms);
    int followUps = 0;
    notice.setFollowUp([&] { ++followUps; });
    notice.showModelessly();
    notice.okButton()->click();
    EXPECT_FALSE(notice.timer()->isActive()) << "no tick can come";
    EXPECT_EQ(followUps, 1);
}

TEST_F(NoticeTest, OkRunsTheFollowUpBetweenHidingAndStoppingTheTimerAndNeverTwice)
{
    Notice notice(errRandomLayout(), &owner, 50ms);
    int followUps = 0;
    notice.setFollowUp([&] {
        ++followUps;
        // Inside the follow-up the notice is already hidden but its timer is still running. This
        // fixes the order: hide, then follow-up, then stop.
        EXPECT_FALSE(notice.isVisible());
        EXPECT_TRUE(notice.timer()->isActive());
        // Ticks and presses that arrive while the follow-up runs (a dialog of its own, say) start nothing.
        QSignalSpy ticks(notice.timer(), &QTimer::timeout);
        // With 50 ms ticks, one arrives well within 2 s. Neither that tick nor the second OK click
        // below may run the follow-up again.
        EXPECT_TRUE(ticks.wait(2000));
        notice.okButton()->click();
    });
    // showModally blocks in its own loop, so the OK click is scheduled to fire 10 ms into it.
    QTimer::singleShot(10, notice.okButton(), &QPushButton::click);
    notice.showModally();
    EXPECT_EQ(followUps, 1);
    // The timer is stopped only after the follow-up has returned.
    EXPECT_FALSE(notice.timer()->isActive());
}

TEST_F(NoticeTest, ClosingByItselfLeadsToNoFollowUp)
{
    Notice notice(errRandomLayout(), &owner, 50ms);
    int followUps = 0;
    notice.setFollowUp([&] { ++followUps; });
    // showModally returns once the first tick closes the notice. A close by the timer runs no
    // follow-up; only OK does.
    notice.showModally();  // the first showing closes itself
    EXPECT_FALSE(notice.isVisible());
    EXPECT_FALSE(notice.timer()->isActive());
    EXPECT_EQ(followUps, 0);
}

TEST_F(NoticeTest, AskingForAModalNoticeThatIsAlreadyShownWaitsForItsOk)
{
    Notice notice(errRandomLayout(), &owner, 50ms);
    // With the timer stopped, the only thing that can close the notice is the click scheduled
    // below.
    notice.timer()->stop();
    notice.showModelessly();
    QTimer::singleShot(50, notice.okButton(), &QPushButton::click);
    // The notice is already visible, so showModally does not return at once; it waits until the OK
    // click 50 ms later.
    notice.showModally();
    EXPECT_FALSE(notice.isVisible());
}

TEST_F(NoticeTest, LayoutsMatchTheirTables)
{
    Notice dialog(errDialogLayout(), &owner, 50ms);
    // Sizes are in twips at 15 to a pixel: 2895 / 15 = 193 and 2295 / 15 = 153.
    EXPECT_EQ(dialog.size(), QSize(pixels(2895), pixels(2295)));
    EXPECT_EQ(dialog.findChild<QLabel*>("Label1")->text(), "ERROR");
    EXPECT_EQ(dialog.findChild<QLabel*>("Label2")->text(), "Not a PSS sound bank message");
    // {900, 1350, 1215, 375} twips becomes 60, 90, 81 and 25 pixels.
    EXPECT_EQ(dialog.okButton()->geometry(), pixelRect({900, 1350, 1215, 375}));
    EXPECT_EQ(dialog.windowTitle(), "");

    Notice random(errRandomLayout(), &owner, 50ms);
    EXPECT_EQ(random.size(), QSize(pixels(2730), pixels(1605)));
    // The random layout has no third label.
    EXPECT_EQ(random.findChild<QLabel*>("Label3"), nullptr);
    EXPECT_EQ(random.okButton()->geometry(), pixelRect({810, 930, 1215, 375}));
}

// The program's notices close themselves after three seconds; the behaviour
// itself is shown above at a shorter interval.
TEST(WindowNotices, FirstShowingsCloseAfterThreeSeconds)
{
    // This is a default-built MainWindow with its two real notices.
    MainWindow form;
    for (Notice* notice : {&form.errDialog(), &form.errRandom()}) {
        EXPECT_EQ(notice->timer()->interval(), 3000) << notice->objectName().toStdString();
        // On a fresh window both self-close timers are already running, which is what makes the
        // first showing close itself.
        EXPECT_TRUE(notice->timer()->isActive());
    }
}

}  // namespace
}  // namespace velmora
