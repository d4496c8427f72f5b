#include <cstdio>

#include <QApplication>

#include "display_check.h"
#include "ui/pss_form.h"

int main(int argc, char* argv[])
{
    if (const auto problem = velmora::missingDisplay()) {
        std::fprintf(stderr, "velmora: %s\n", problem->c_str());
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VELMORA"));

    velmora::PSSForm form;
    form.showMaximized();
    return QApplication::exec();
}
