#pragma once
// Pictures are decoded on a worker: tests wait for the box to settle before
// they look at what it shows.

#include "picture/box/picture_box.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

namespace picture::test {

// Runs the event loop until the box shows what was assigned to it last;
// false when that takes longer than `limitMs` (generous: a busy machine).
inline bool settled(const PictureBox& box, int limitMs = 60000)
{
    QElapsedTimer t;
    t.start();
    while (box.decoding()) {
        if (t.elapsed() > limitMs)
            return false;
        QTest::qWait(2);
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return true;
}

} // namespace picture::test
