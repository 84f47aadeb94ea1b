// A main window built for a test: its own preferences file in the sandbox,
// scripted prompts, and optionally a listing gate that holds listings back.
#pragma once

#include "cvn/cloud/account_settings.h"
#include "cvn/preferences.h"
#include "support/fake_prompts.h"
#include "support/listing_gate.h"
#include "wayfold.h"

#include <functional>
#include <memory>
#include <optional>

namespace cvn::test {

struct WindowSetup {
    QList<ManualLocation> manual_locations;
    QString offline_backup_root;
    QList<SavedEntry> saved_locations;
    QSet<QString> hidden;
    bool dark_mode = false;
    // Not configured unless a test fills it in.
    cloud::AccountSettings account;
    // Holds every listing until the test releases it; none lists at once.
    std::shared_ptr<ListingGate> gate;
    // Passed to the window as they are; see WayfoldServices.
    std::function<bool(const QString& program, const QStringList& arguments)> launch_detached;
    std::optional<QStringList> command_line;
    std::function<void()> stop_save_back;
    std::function<void()> wait_discovery;
};

class TestWindow {
public:
    explicit TestWindow(const WindowSetup& setup = {});
    // Opens the gate first, so no listing is left waiting for a release.
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    Wayfold& operator*() const { return *window_; }
    Wayfold* operator->() const { return window_.get(); }
    FakePrompts& prompts() const { return *prompts_; }
    const QString& preferences_path() const { return preferences_path_; }

    // Waits until no listing of the window is running any more and every
    // result has been applied; false after `timeout_ms`.
    bool settle(int timeout_ms = 30000) const;

private:
    std::shared_ptr<ListingGate> gate_;
    QString preferences_path_;
    std::unique_ptr<Wayfold> window_;
    FakePrompts* prompts_ = nullptr;
};

// An account whose endpoint nobody listens on: a loopback port the system
// just handed out and that was closed again.
cloud::AccountSettings unreachable_account();

// The id the window registers the user-added folder `entry` under.
QString manual_id(const ManualLocation& entry);

// A setup with one user-added folder, "Fixture", at `root`.
WindowSetup fixture_setup(const QString& root);
// The id of fixture_setup's folder at `root`.
QString fixture_id(const QString& root);

}  // namespace cvn::test
