/*
 * postCall wraps a function in a CallEvent and posts it to the receiver. runPostedCall, called
 * from the receiver's event(), runs it only when the event carries that same registered type. The
 * atomic counter carries only the release/acquire pairing between the posting thread and the
 * running one.
 */
#include "runtime/posted_call.h"

#include <QCoreApplication>
#include <atomic>
#include <cstdint>

namespace rt {

namespace {

class CallEvent : public QEvent {
public:
    explicit CallEvent(std::function<void()> f)
        : QEvent(type())
        , call(std::move(f))
    {
    }
    static QEvent::Type type()
    {
        // The number is registered on first use. Being static, it is shared by every CallEvent and
        // by the type check in runPostedCall.
        static const auto t = QEvent::Type(QEvent::registerEventType());
        return t;
    }
    std::function<void()> call;
};

std::atomic<std::uint64_t> gPosted{0};

} // namespace

void postCall(QObject* receiver, std::function<void()> call)
{
    auto* event = new CallEvent(std::move(call));
    gPosted.fetch_add(1, std::memory_order_release);
    QCoreApplication::postEvent(receiver, event);
}

bool runPostedCall(QEvent* event)
{
    // Before the event is looked at: it may come from another thread.
    gPosted.load(std::memory_order_acquire);
    if (event->type() != CallEvent::type())
        return false;
    static_cast<CallEvent*>(event)->call();
    return true;
}

} // namespace rt
