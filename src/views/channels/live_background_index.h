#pragma once

// The channel index of a large list, made off the UI thread; the lists waiting for it are told
// when it is in.

#include "views/channels/widgets/channel_list_logic.h"

#include <functional>

class QObject;
class QThreadPool;

namespace vexaro::live {

// Lists from this size have their index made off the UI thread.
inline constexpr int kBackgroundIndexSize = 20000;

// Where large lists' indexes are made: a worker of its own, so that an index is not queued
// behind other background work.
QThreadPool& indexPool();

// Readies the shared index for `sort`: a small list at once, a large one off the UI thread. Then,
// on the UI thread, `ready` runs for each waiter still alive (each waiter once, however often it
// asked), with whether the index adopted is still that of the list it was made for.
void prepareIndex(ChannelSort sort, QObject* waiter, std::function<void(bool sameList)> ready);

}  // namespace vexaro::live
