#pragma once
// What every encoder of a save shares: it is told when to stop and tells
// how far it got, and it hands back the file's bytes or why there are none.

#include "picture/save/save_picture.h"

#include <QByteArray>
#include <atomic>
#include <functional>

namespace picture {

// Handed to an encoder by whoever runs it. The encoder looks at `cancel`
// between bands of rows (or frames) and calls `band` after each band it
// has encoded with the percent done, or -1 where it cannot know it (PNG's
// output comes in blocks of compressed bytes).
struct EncodeControl {
    const std::atomic<bool>* cancel = nullptr;
    std::function<void(int percent)> band;

    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
    void bandDone(int percent) const
    {
        if (band)
            band(percent);
    }
};

// The file's bytes, or the reason there are none (Cancelled when asked to
// stop).
struct Encoded {
    QByteArray bytes;
    SaveError error = SaveError::None;

    bool ok() const { return error == SaveError::None; }
    static Encoded failed(SaveError why) { return {{}, why}; }
    // Bytes an encoder made; none at all count as a lack of memory.
    static Encoded of(QByteArray bytes)
    {
        const bool none = bytes.isEmpty();
        return {std::move(bytes), none ? SaveError::OutOfMemory : SaveError::None};
    }
};

} // namespace picture
