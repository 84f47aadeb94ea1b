// The folders whose test has not returned yet. A test that blocks on a hung
// mount holds a thread until the mount answers; testing the folder again on
// the next run would only park another thread beside it.
#pragma once

#include <QSet>
#include <QString>

#include <mutex>

namespace cvn {

// Shared by every run of one discovery service and by the threads of those
// runs, on any thread.
class FolderTestsInFlight {
public:
    // Marks `folder` as under test for its lifetime, unless a test of it is
    // still running, in which case entered() is false and nothing is marked.
    class Entry {
    public:
        Entry(FolderTestsInFlight& tests, const QString& folder);
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

        bool entered() const { return entered_; }

    private:
        FolderTestsInFlight& tests_;
        const QString folder_;
        const bool entered_;
    };

private:
    bool enter(const QString& folder);
    void leave(const QString& folder);

    std::mutex mutex_;
    QSet<QString> folders_;
};

}  // namespace cvn
