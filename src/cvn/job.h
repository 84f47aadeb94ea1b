// The base of every background job: a Qt thread that runs one piece of work,
// can be asked to stop, and ends once as succeeded, failed or cancelled.
// It lives in the shared records layer (Qt Core only) so that every worker,
// from the window's listings to the transfer engine, can derive from it;
// failures that only a higher layer can name reach it through error_kind().
#pragma once

#include <QMetaType>
#include <QString>
#include <QThread>

#include <atomic>
#include <exception>

namespace cvn {

// Why a job failed, told from the failure's type, never from its text.
enum class JobErrorKind {
    // The service could not be reached.
    connection,
    // The request itself was refused: a bad value, no permission, something in the way.
    refused,
    // The user stopped the job.
    cancelled,
    other,
};

// How a job ended: succeeded, cancelled, or failed with a kind and the
// message for the user.
class JobEnd {
public:
    // A metatype needs a default; it is a success.
    JobEnd() = default;
    [[nodiscard]] static JobEnd success() { return {}; }
    [[nodiscard]] static JobEnd failure(JobErrorKind kind, QString message)
    {
        return JobEnd(false, kind, std::move(message));
    }

    bool succeeded() const { return ok_; }
    bool cancelled() const { return !ok_ && kind_ == JobErrorKind::cancelled; }
    bool failed() const { return !ok_ && kind_ != JobErrorKind::cancelled; }
    // Meaningful for an end that did not succeed.
    JobErrorKind kind() const { return kind_; }
    // Empty for a success.
    const QString& message() const { return message_; }

private:
    JobEnd(bool ok, JobErrorKind kind, QString message)
        : ok_(ok)
        , kind_(kind)
        , message_(std::move(message))
    {
    }

    bool ok_ = true;
    JobErrorKind kind_ = JobErrorKind::other;
    QString message_;
};

// The kind of the failures this layer knows: CancelledError is cancelled;
// ValueError, PermissionError and AlreadyExistsError are refused; anything
// else is other.
JobErrorKind job_error_kind(const std::exception& error);

class Job : public QThread {
    Q_OBJECT

public:
    // `unexpected_failure` is the message of a failure that is no std::exception.
    explicit Job(QString unexpected_failure, QObject* parent = nullptr);

    // Asks the job to stop at its next check: sets the flag the job tests and
    // Qt's interruption request. Any thread.
    void cancel();
    bool is_cancelled() const { return cancelled_.load(); }

Q_SIGNALS:
    // The job's one terminal signal: exactly once per run, from the job's
    // thread, last (after clean_up), whatever the end. A typed result is
    // read from the job's accessors in the receiver's slot; a queued
    // connection orders work()'s writes before that read.
    void ended(const cvn::JobEnd& end);

protected:
    // Runs work(), turns whatever it throws into a failed or cancelled end,
    // calls clean_up() and then emits `ended` with that end. Nothing thrown
    // leaves the thread.
    void run() final;

    // The job's body, on its own thread. Returning is success; throwing ends
    // the job with the failure's kind and its what() as the message.
    virtual void work() = 0;
    // Releases what work() held (a client's connections), whatever the end;
    // what it throws is ignored, the end stands.
    virtual void clean_up() {}
    // Tells a failure's kind; a job whose work meets failures of higher
    // layers (a cloud client's) names them here. Defaults to job_error_kind.
    virtual JobErrorKind error_kind(const std::exception& error) const;

    // The cancel flag itself, for pools that stop with the job.
    const std::atomic_bool& cancel_flag() const { return cancelled_; }

private:
    JobEnd end_of_work();

    const QString unexpected_failure_;
    std::atomic_bool cancelled_{false};
};

}  // namespace cvn

Q_DECLARE_METATYPE(cvn::JobEnd)
