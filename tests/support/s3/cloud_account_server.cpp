/*
 * Runs a fixture's S3 work against one of two servers behind a common set of methods. The
 * constructor picks the server, makes its buckets, then hands the same endpoint and keys to the
 * environment and to `client_`. After that one of `own_` and `s3rver_` is set and the other is
 * null, and the methods branch on this. Since the s3rver process and its folder are shared, and
 * each fixture empties that folder when it starts and ends, two s3rver fixtures must not be alive
 * at once.
 */
#include "support/s3/cloud_account_server.h"

#include "cvn/cloud/bucket_objects.h"
#include "cvn/s3/s3_client.h"
#include "cvn/s3/s3_errors.h"
#include "cvn/s3/s3_http.h"
#include "support/s3/s3rver_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>

#include <stdexcept>

namespace cvn::test {
namespace {

// Returns a reference to the owning pointer itself, so that the exit routine can reset the same
// process that running_s3rver() started.
std::unique_ptr<S3rverProcess>& shared_s3rver()
{
    static std::unique_ptr<S3rverProcess> process;
    return process;
}

S3rverProcess& running_s3rver()
{
    auto& process = shared_s3rver();
    if (!process) {
        // The pointer is assigned only after construction succeeds, so a start that throws leaves
        // it null and the next fixture tries again.
        process = std::make_unique<S3rverProcess>();
        // Stopped while the application object still exists, as QProcess needs.
        qAddPostRoutine([] { shared_s3rver().reset(); });
    }
    return *process;
}

// s3rver keeps one folder per bucket and reads them afresh on every request.
void replace_buckets(const S3rverProcess& s3rver, const std::vector<std::string>& buckets)
{
    QDir root(QString::fromStdString(s3rver.directory()));
    // Hidden entries are listed too, or dot files of an earlier test would stay behind.
    for (const QString& entry : root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QDir stale(root.filePath(entry));
        if (!stale.removeRecursively() && !root.remove(entry))
            throw std::runtime_error("cannot empty s3rver's folder " + root.path().toStdString());
    }
    for (const auto& bucket : buckets) {
        // QDir::mkdir fails on a folder that exists, so a bucket named twice in the list throws
        // here.
        if (!root.mkdir(QString::fromStdString(bucket)))
            throw std::runtime_error("cannot make the s3rver bucket " + bucket);
    }
}

}  // namespace

QList<std::pair<const char*, S3Backend>> s3_backends()
{
    return {{"s3rver", S3Backend::s3rver}, {"own server", S3Backend::own}};
}

CloudAccountServer::CloudAccountServer(S3Backend backend, const std::vector<std::string>& buckets,
                                       S3TestServerOptions own_options)
    : backend_(backend)
{
    std::string endpoint;
    std::string key_id;
    std::string secret;
    if (backend == S3Backend::own) {
        own_ = std::make_unique<S3TestServer>(std::move(own_options));
        for (const auto& bucket : buckets)
            own_->create_bucket(bucket);
        endpoint = own_->endpoint();
        key_id = own_->key_id();
        secret = own_->secret();
    } else {
        s3rver_ = &running_s3rver();
        replace_buckets(*s3rver_, buckets);
        endpoint = s3rver_->endpoint();
        key_id = s3rver_->key_id();
        secret = s3rver_->secret();
    }
    // Set only once the server runs and has its buckets, so a failure above leaves the environment
    // untouched.
    environment_.set("B2_ENDPOINT", QString::fromStdString(endpoint));
    environment_.set("B2_KEY_ID", QString::fromStdString(key_id));
    environment_.set("B2_APP_KEY", QString::fromStdString(secret));
    // Built from the values rather than the environment, so seeding still reaches this server if a
    // test changes the variables.
    client_ = cvn::s3::S3Client::create(cvn::s3::S3ClientSettings::built_in_account(endpoint, key_id, secret));
}

// The empty list removes the buckets and makes none; the s3rver process keeps running for the next
// fixture.
CloudAccountServer::~CloudAccountServer()
{
    if (s3rver_)
        replace_buckets(*s3rver_, {});
}

QString CloudAccountServer::endpoint() const
{
    return QString::fromStdString(own_ ? own_->endpoint() : s3rver_->endpoint());
}

cloud::AccountSettings CloudAccountServer::settings() const
{
    return cloud::AccountSettings::from_environment();
}

void CloudAccountServer::put(const QString& bucket, const QString& key, const QByteArray& data,
                             const std::map<std::string, std::string>& metadata) const
{
    cvn::s3::PutObjectArgs args;
    args.bucket = bucket.toStdString();
    args.key = key.toStdString();
    args.body = std::make_shared<cvn::s3::BytesBody>(data.toStdString());
    args.metadata = metadata;
    client_->put_object(args);
}

QByteArray CloudAccountServer::get(const QString& bucket, const QString& key) const
{
    cvn::s3::GetObjectArgs args;
    args.bucket = bucket.toStdString();
    args.key = key.toStdString();
    return QByteArray::fromStdString(client_->get_object(args).body);
}

std::optional<cvn::s3::ObjectInfo> CloudAccountServer::head(const QString& bucket, const QString& key) const
{
    return cloud::head_if_found(*client_, bucket.toStdString(), key.toStdString());
}

QStringList CloudAccountServer::keys(const QString& bucket) const
{
    QStringList keys;
    // Our own server is asked directly, not through `client_`; s3rver has to be listed over S3.
    if (own_) {
        for (const auto& key : own_->keys(bucket.toStdString()))
            keys.append(QString::fromStdString(key));
        return keys;
    }
    for (const auto& object : cloud::objects_under(*client_, bucket.toStdString(), {}))
        keys.append(QString::fromStdString(object.key));
    return keys;
}

// With the folder /tmp/s3, bucket "photos" and key "a/b.jpg" this gives
// /tmp/s3/photos/a/b.jpg._S3rver_object. It dereferences `s3rver_`, so callers must rule out our
// own server first.
QString CloudAccountServer::s3rver_file(const QString& bucket, const QString& key) const
{
    return QString::fromStdString(s3rver_->directory()) + u'/' + bucket + u'/' + key
        + QStringLiteral("._S3rver_object");
}

// Gives an invalid QDateTime for an object that does not exist, on either server.
QDateTime CloudAccountServer::last_modified(const QString& bucket, const QString& key) const
{
    if (own_) {
        const auto object = own_->object(bucket.toStdString(), key.toStdString());
        if (!object)
            return {};
        // QDateTime counts milliseconds, so finer parts are cut off: 1.2345 s becomes 1234 ms.
        const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(
            object->last_modified.time_since_epoch());
        return QDateTime::fromMSecsSinceEpoch(since_epoch.count(), Qt::UTC);
    }
    return QFileInfo(s3rver_file(bucket, key)).lastModified().toUTC();
}

void CloudAccountServer::set_last_modified(const QString& bucket, const QString& key, const QDateTime& when) const
{
    if (!s3rver_)
        throw std::logic_error("only s3rver takes its times from its files");
    QFile stored(s3rver_file(bucket, key));
    // setFileTime needs an open file, and ReadWrite keeps the stored content where WriteOnly would
    // truncate it.
    if (!stored.open(QIODevice::ReadWrite) || !stored.setFileTime(when, QFileDevice::FileModificationTime))
        throw std::runtime_error("cannot set the time of " + stored.fileName().toStdString());
}

}  // namespace cvn::test
