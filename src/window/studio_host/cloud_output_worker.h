// Uploads a Studio's finished output files into one cloud folder without
// replacing anything there: each file is created, never overwritten, and the
// first failure stops the batch. Uploads already made stay; no local file is
// touched.
#pragma once

#include "cvn/job.h"

#include <QString>
#include <QStringList>

#include <exception>

#include <functional>
#include <memory>

namespace cvn {

class StorageProvider;

// How a failed output upload is told: a refusal the provider words itself
// (a name already taken) as it stands, anything else in safe_error's words.
QString upload_failure_text(const std::exception& error);

class CloudOutputWorker : public Job {
    Q_OBJECT

public:
    // The provider to upload through; called on the worker's thread. The
    // window's shared provider of the built-in cloud may be what it returns.
    using ProviderSource = std::function<std::shared_ptr<StorageProvider>()>;

    static constexpr char GENERAL_FAILURE[] =
        "Could not reach or list this cloud location. Check the connection, endpoint and permissions, then reconnect.";
    static constexpr char KEPT_NOTE[] = "\nCompleted uploads remain. All local outputs are retained:\n";
    static constexpr char CANCELLED_MESSAGE[] = "Upload cancelled.";

    // `files` are absolute local paths; `folder` is a provider path, outer
    // "/" allowed, empty for the provider's root.
    CloudOutputWorker(ProviderSource provider_source, const QStringList& files, const QString& folder,
                      QObject* parent = nullptr);

    const QStringList& files() const { return files_; }
    // After `ended`: empty on success; else the message for the user, which
    // ends with KEPT_NOTE and every local file, one a line. A refusal the
    // provider itself words (a name already taken) is shown as it stands;
    // any other failure gets safe_error's sentence (a connection's own
    // refusal, a dropped connection whose outcome is unknown, a denial), the
    // general one only where it has none.
    QString failure_message(const JobEnd& end) const;

Q_SIGNALS:
    // "Uploading {name} to cloud…" before each file, from the worker's thread.
    void progress(const QString& text);

protected:
    // A cancel is seen between two files.
    void work() override;
    void clean_up() override;

private:
    void upload_each();
    QString remote_path(const QString& file) const;

    const ProviderSource provider_source_;
    const QStringList files_;
    const QString folder_;
    std::shared_ptr<StorageProvider> provider_;
    // The message of the failure that stopped the batch, set on the worker's thread before `ended`.
    QString failure_;
};

}  // namespace cvn
