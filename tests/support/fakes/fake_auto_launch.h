// An autostart backend whose answers and failures the test sets.
#pragma once

#include "cvn/platform/auto_launch.h"

#include <QList>
#include <QString>

#include <memory>

namespace cvn::test {

class FakeAutoLaunch final : public platform::AutoLaunchBackend {
public:
    // What the test set and what the code did, shared with the test after the
    // backend was handed over.
    struct State {
        bool supported = true;
        bool registered = false;
        QString read_failure;   // non-empty: `enabled` throws this
        QString write_failure;  // non-empty: `set_enabled` throws this
        QList<bool> writes;     // every `set_enabled` call, failed ones too
    };

    explicit FakeAutoLaunch(std::shared_ptr<State> state) : state_(std::move(state)) {}

    bool supported() const override { return state_->supported; }
    bool enabled() const override;
    void set_enabled(bool on) override;

private:
    std::shared_ptr<State> state_;
};

}  // namespace cvn::test
