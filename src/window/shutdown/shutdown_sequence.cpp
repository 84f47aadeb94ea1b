/*
 * Guards the two parts of a close, saving the session and stopping the work, with a flag each, so
 * repeated calls do nothing.
 */
#include "window/shutdown/shutdown_sequence.h"

namespace cvn {

ShutdownSequence::ShutdownSequence(Steps steps)
    : steps_(std::move(steps))
{
}

void ShutdownSequence::begin_restart()
{
    restarting_ = true;
    save_session_once();
}

void ShutdownSequence::abandon_restart()
{
    restarting_ = false;
    session_saved_ = false;
}

void ShutdownSequence::save_session_once()
{
    if (session_saved_)
        return;
    session_saved_ = true;
    steps_.save_session();
}

void ShutdownSequence::run()
{
    if (complete_)
        return;
    // Set before the steps, so a run() called again from while_waiting() returns at once.
    complete_ = true;
    steps_.show_closing_status();
    if (steps_.stop_save_back)
        steps_.stop_save_back();
    // Stopped before jobs() is read, so no timer starts a search that the list lacks.
    steps_.stop_search_timers();
    stop_background_jobs(steps_.jobs(), steps_.while_waiting);
    if (steps_.wait_discovery)
        steps_.wait_discovery();
}

}  // namespace cvn
