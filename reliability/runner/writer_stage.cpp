/*
 * Builds one test connection per vendor kind on demand and reads back what its server logged and
 * stored. Cases take a fresh folder, note the request count, run their writes, then pass that
 * count or the folder's prefix to the functions below. Those functions only inspect the server, so
 * a case can call them in any order once its writes have ended.
 */
#include "writer_stage.h"

#include "cvn/s3/s3_client.h"

#include <algorithm>

namespace cvn::reliability {

test::WritableConnection& WriterStage::connection(const QString& kind)
{
    // The reference points at the map's own slot, null on first use, so the assignment below
    // stores the connection for later calls. If construction throws, the slot stays null and the
    // next call tries again.
    std::unique_ptr<test::WritableConnection>& held = connections_[kind];
    if (!held) {
        held = std::make_unique<test::WritableConnection>(kind);
        // Amazon S3 buckets keep versions once asked to; each write then shows as one.
        if (kind == u"s3")
            held->server().enable_versioning(WRITER_BUCKET);
    }
    return *held;
}

std::vector<std::unique_ptr<StorageProvider>> WriterStage::providers(const QString& kind, int count)
{
    test::WritableConnection& held = connection(kind);
    std::vector<std::unique_ptr<StorageProvider>> made;
    for (int i = 0; i < count; ++i)
        made.push_back(held.provider());
    return made;
}

QString WriterStage::fresh_folder()
{
    // One counter serves every kind, and it rises before use: the first folder is "c1", the next
    // "c2", whichever server they are for.
    return QStringLiteral("c%1").arg(++folders_);
}

QString vendor_name(const QString& kind)
{
    if (kind == u"b2")
        return QStringLiteral("B2-like");
    if (kind == u"r2")
        return QStringLiteral("R2");
    // Any kind other than "b2" and "r2" gets this name, not just "s3".
    return QStringLiteral("Amazon S3 versioned");
}

int open_uploads_under(const test::S3TestServer& server, const std::string& prefix)
{
    const auto uploads = server.unfinished_uploads();
    return int(std::count_if(uploads.begin(), uploads.end(), [&](const test::UnfinishedUpload& upload) {
        // A plain text match: "c1" would also count uploads under "c10/", so callers end the
        // prefix with a slash.
        return upload.key.starts_with(prefix);
    }));
}

QStringList conditional_writes_since(const test::S3TestServer& server, int since)
{
    QStringList found;
    for (const test::LoggedRequest& request : server.requests()) {
        const bool write = request.method == "PUT" || request.method == "POST" || request.method == "DELETE";
        // A count taken before the writes works as `since`: after 40 requests, number 41 is the
        // first one looked at.
        if (request.number <= since || !write)
            continue;
        // A request that carries both headers adds two lines.
        for (const char* header : {"if-match", "if-none-match"}) {
            if (request.has_header(header))
                found << QStringLiteral("%1 %2 carried %3")
                             .arg(QString::fromStdString(request.method), QString::fromStdString(request.path),
                                  QString::fromLatin1(header));
        }
    }
    return found;
}

int refused_writes_since(const test::S3TestServer& server, int since)
{
    const auto requests = server.requests();
    return int(std::count_if(requests.begin(), requests.end(), [since](const test::LoggedRequest& request) {
        // Every method but GET and HEAD counts as a write here, a wider test than the three
        // methods named above.
        return request.number > since && request.method != "GET" && request.method != "HEAD"
            && (request.status == 412 || request.status == 409);
    }));
}

std::vector<std::string> keys_below(const test::S3TestServer& server, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& key : server.keys(WRITER_BUCKET)) {
        if (key.starts_with(prefix))
            found.push_back(key);
    }
    return found;
}

std::shared_ptr<s3::S3Client> raw_client(test::WritableConnection& connection)
{
    test::S3TestServer& server = connection.server();
    s3::S3ClientSettings settings = s3::S3ClientSettings::named_connection(
        connection.vendor.endpoint().toStdString(), server.region(), server.key_id(), server.secret());
    // The certificate file and name resolution come from the vendor's own client options, so this
    // client connects on the same terms as those built from them.
    const ObjectClientOptions options = connection.vendor.client_options();
    settings.ca_file = options.ca_file;
    settings.resolve = options.resolve;
    return s3::S3Client::create(std::move(settings));
}

}  // namespace cvn::reliability
