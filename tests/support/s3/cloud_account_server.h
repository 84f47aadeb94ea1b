// A loopback S3 server with fresh buckets for the built-in account's
// providers: s3rver (a server we did not write) or our own (with its request
// log and faults). While it lives, B2_ENDPOINT, B2_KEY_ID and B2_APP_KEY point
// the account at it. Our own server is started for each fixture; one s3rver
// serves the whole test process (it takes a second or two to start), its
// buckets made afresh for each fixture.
#pragma once

#include "cvn/cloud/account_settings.h"
#include "cvn/s3/s3_operations.h"
#include "support/fixtures/scoped_environment.h"
#include "support/s3/s3_test_server.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cvn::s3 {
class S3Client;
}

namespace cvn::test {

class S3rverProcess;

enum class S3Backend { s3rver, own };

// Both servers with the row names that tests use for them.
QList<std::pair<const char*, S3Backend>> s3_backends();

class CloudAccountServer {
public:
    // Starts the server with these buckets (our own with these options).
    // Throws std::runtime_error when it cannot.
    CloudAccountServer(S3Backend backend, const std::vector<std::string>& buckets,
                       S3TestServerOptions own_options = {});
    ~CloudAccountServer();
    CloudAccountServer(const CloudAccountServer&) = delete;
    CloudAccountServer& operator=(const CloudAccountServer&) = delete;

    S3Backend backend() const { return backend_; }
    // Our own server; null on s3rver.
    S3TestServer* own() const { return own_.get(); }
    QString endpoint() const;

    // The account as the environment now names it.
    cloud::AccountSettings settings() const;

    // Seeding and checking, on a client of its own.
    void put(const QString& bucket, const QString& key, const QByteArray& data = {},
             const std::map<std::string, std::string>& metadata = {}) const;
    QByteArray get(const QString& bucket, const QString& key) const;
    std::optional<cvn::s3::ObjectInfo> head(const QString& bucket, const QString& key) const;
    // Every key of the bucket, in key order.
    QStringList keys(const QString& bucket) const;
    // The object's Last-Modified as the server keeps it (not as our client reads it).
    QDateTime last_modified(const QString& bucket, const QString& key) const;
    // s3rver only: its Last-Modified is the stored file's modification time.
    void set_last_modified(const QString& bucket, const QString& key, const QDateTime& when) const;

private:
    QString s3rver_file(const QString& bucket, const QString& key) const;

    S3Backend backend_;
    ScopedEnvironment environment_;
    std::unique_ptr<S3TestServer> own_;
    S3rverProcess* s3rver_ = nullptr;
    std::shared_ptr<cvn::s3::S3Client> client_;
};

}  // namespace cvn::test

Q_DECLARE_METATYPE(cvn::test::S3Backend)
