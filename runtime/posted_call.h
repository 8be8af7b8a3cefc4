#pragma once
// Calls handed to an object's thread from any other thread, as events.
//
// Qt hands an event over inside its own (uninstrumented) code, so a release
// before the post and an acquire before the call show the thread sanitizer
// what the mutexes there guarantee: everything the posting thread did
// before the post, the call's own making included, happens before the call.

#include <QEvent>
#include <QObject>
#include <functional>

namespace rt {

// Posts `call` to run on `receiver`'s thread, inside its event(), which
// must hand the event to runPostedCall(). Nothing runs once the receiver is
// gone: Qt drops the events of a deleted object.
void postCall(QObject* receiver, std::function<void()> call);

// For the receiver's event(): runs a call posted by postCall() and returns
// true; false for any other event.
bool runPostedCall(QEvent* event);

} // namespace rt
