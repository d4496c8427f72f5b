/*
 * Builds the frameless About dialog at a fixed client size given in twips: three captions laid out
 * from a table, the first centred and word-wrapped, and an OK button that hides the dialog.
 * showModally centres it on the screen and runs it modally until hidden.
 */
#include "about_window.h"

#include <array>

#include <QLabel>
#include <QPushButton>

#include "twips.h"
#include "window_place.h"

namespace velmora {
namespace {

constexpr TwipsRect kClientArea{0, 0, 3780, 3945};

struct AboutLabel {
    std::string_view name;
    std::string_view text;
    TwipsRect place;  // width 0: as wide as its text
    double pointSize;
    bool centredAndWrapped;
};

constexpr std::array kLabels{
    AboutLabel{"Label2", "Patch editor for YAMAHA PSS x80 ", {105, 0, 3675, 465}, 8.25, true},
    AboutLabel{"Label1", "Version 1.1.0", {1170, 2610, 0, 255}, 9.75, false},
    AboutLabel{"Label3", "VELMORA developers", {0, 3600, 0, 255}, 9.75, false},
};

}  // namespace

AboutWindow::AboutWindow(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("AboutFrm"));
    setFixedSize(pixelRect(kClientArea).size());
    paintWhite(this);
    for (const AboutLabel& spec : kLabels) {
        QLabel* label = makeCaption(this, spec.name, spec.text, spec.place, captionFont(true, spec.pointSize));
        if (spec.centredAndWrapped) {
            label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            label->setWordWrap(true);
            // The caption is placed again on its table rectangle once wrapping and centring are
            // set.
            placeLabel(label, spec.place);
        }
    }
    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setFont(captionFont());
    Command1->setGeometry(pixelRect({2400, 3420, 1095, 375}));
    Command1->setDefault(true);
    // Hiding ends the exec() in showModally just as closing would, and leaves the dialog built for
    // the next time it is shown.
    connect(Command1, &QPushButton::clicked, this, &QWidget::hide);
}

void AboutWindow::showModally()
{
    centreOnScreen(this);
    exec();
}

}  // namespace velmora
