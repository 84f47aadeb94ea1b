// Leaving the window: whether the exit was confirmed or a restart is under
// way, the session written once per close, and the ordered stop of the
// background work, run exactly once. Workers are never terminated: each is
// asked to stop and then waited for, so a close lasts until the slowest one
// reaches its next stopping point. GUI thread only.
#pragma once

#include "window/shutdown/background_jobs.h"

#include <QList>

#include <functional>

namespace cvn {

class ShutdownSequence {
public:
    struct Steps {
        // Said and painted before the first wait, so a close held up by a
        // slow job does not look like a frozen window.
        std::function<void()> show_closing_status;
        // The save-back service's stop; may be empty.
        std::function<void()> stop_save_back;
        std::function<void()> stop_search_timers;
        // Every job the window holds, in the order they are stopped.
        std::function<QList<BackgroundJob>()> jobs;
        // Runs while a job is waited for, so the window keeps painting; may be empty.
        std::function<void()> while_waiting;
        // The discovery service's join; may be empty.
        std::function<void()> wait_discovery;
        std::function<void()> save_session;
    };

    explicit ShutdownSequence(Steps steps);

    bool exit_confirmed() const { return exit_confirmed_; }
    void confirm_exit() { exit_confirmed_ = true; }
    bool is_restarting() const { return restarting_; }
    // The new process reads the preferences as it starts, so the session is
    // written now and the close that follows leaves the file alone.
    void begin_restart();
    // The new process did not start: this window stays and its next close
    // writes the session again.
    void abandon_restart();
    // A close that asks nothing more: confirmed, or part of a restart.
    bool closes_at_once() const { return restarting_ || exit_confirmed_; }
    bool complete() const { return complete_; }
    // The jobs run() would stop now, in its order.
    QList<BackgroundJob> jobs() const { return steps_.jobs(); }

    // Once per close; a restart writes it before the new process starts, so
    // the close does not write it again over what that process may have saved.
    void save_session_once();
    // The save-back stop, the search timers, every job (cancelled,
    // interrupted, waited for), then discovery; once.
    void run();

private:
    const Steps steps_;
    bool exit_confirmed_ = false;
    bool restarting_ = false;
    bool session_saved_ = false;
    bool complete_ = false;
};

}  // namespace cvn
