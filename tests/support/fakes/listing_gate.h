// Holds listings back so a test decides the order in which their results
// arrive. Every provider the gate's factory builds lists like the program's
// own, but its `list` waits until the test releases it.
#pragma once

#include "window/panes/listing_worker.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

#include <QStringList>

namespace cvn::test {

class ListingGate : public std::enable_shared_from_this<ListingGate> {
public:
    // `inner` builds the real providers; by default the program's own for an
    // account that is not configured.
    static std::shared_ptr<ListingGate> create(ProviderFactory::Builder inner = {});
    // Holds only the local listings of these roots; every other listing goes on at once.
    static std::shared_ptr<ListingGate> holding_roots(const QStringList& roots, ProviderFactory::Builder inner);

    // Builds providers numbered 0, 1, 2, … in the order listings call it
    // (only the held ones count).
    ProviderFactory::Builder factory();

    // Lets listing `index` go on.
    void release(int index);
    // Lets every listing go on, now and later.
    void open();
    // Waits, handling events, until `count` listings have reached their
    // `list`; false after `timeout_ms`.
    bool wait_until_waiting(int count, int timeout_ms = 10000);

private:
    friend class GatedProvider;

    ListingGate(ProviderFactory::Builder inner, QStringList held_roots)
        : inner_(std::move(inner)), held_roots_(std::move(held_roots))
    {
    }

    // Called by provider `index` inside its `list`.
    void wait_for_release(int index);

    ProviderFactory::Builder inner_;
    // Empty: every listing is held.
    const QStringList held_roots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int built_ = 0;
    int arrived_ = 0;
    bool open_ = false;
    std::set<int> released_;
};

}  // namespace cvn::test
