#pragma once

#include <QCoreApplication>

namespace velmora {

// Lets every event already posted run, and the events those post in turn.
// Over the loopback, a delivery posts what it causes before it returns, so
// once this returns nothing more is on its way: "nothing arrived" is proved
// without waiting for a while and hoping.
inline void settle()
{
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

}  // namespace velmora
