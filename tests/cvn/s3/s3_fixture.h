// Clients for the loopback S3 servers, test data and small checks shared by the
// S3 client tests.
#pragma once

#include "cvn/s3/s3_client.h"
#include "support/s3/s3_test_server.h"
#include "support/s3/s3rver_process.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

#include <string>

namespace cvn::test {

// Retries without waiting, so tests of five attempts take no time.
inline s3::S3ClientSettings quick_retries(s3::S3ClientSettings settings)
{
    settings.retry_delay = [](int) { return std::chrono::milliseconds(0); };
    return settings;
}

inline s3::S3ClientSettings settings_for(const S3TestServer& server)
{
    auto settings = s3::S3ClientSettings::built_in_account(server.endpoint(), server.key_id(), server.secret());
    settings.region = server.region();
    settings.ca_file = server.ca_file();
    if (!settings.ca_file.empty())
        settings.resolve.push_back({server.host(), server.port(), "127.0.0.1"});
    return quick_retries(settings);
}

inline s3::S3ClientSettings settings_for(const S3rverProcess& server)
{
    auto settings = s3::S3ClientSettings::built_in_account(server.endpoint(), server.key_id(), server.secret());
    settings.region = server.region();
    return quick_retries(settings);
}

template <typename Server>
std::shared_ptr<s3::S3Client> client_for(const Server& server)
{
    return s3::S3Client::create(settings_for(server));
}

// Bytes that differ at every offset and between seeds, so a misplaced range shows.
inline QByteArray pattern(qsizetype size, quint32 seed = 1)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    const qsizetype words = size / 4;
    generator.fillRange(reinterpret_cast<quint32*>(data.data()), words);
    for (qsizetype i = words * 4; i < size; ++i)
        data[i] = static_cast<char>(generator.generate());
    return data;
}

inline QByteArray sha256(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

inline QByteArray file_sha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "unreadable";
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

inline bool write_file(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

inline std::string text(const QByteArray& data)
{
    return data.toStdString();
}

}  // namespace cvn::test

namespace cvn::test {

// The nth request matching the filters, and the (count - 1) after it.
inline RequestSelector pick(int nth, int count, std::string method = {}, std::string query_param = {},
                            std::string key = {})
{
    RequestSelector selector;
    selector.nth = nth;
    selector.count = count;
    selector.method = std::move(method);
    selector.query_param = std::move(query_param);
    selector.key = std::move(key);
    return selector;
}

}  // namespace cvn::test

#include "cvn/s3/s3_transfers.h"
#include "support/fixtures/temp_tree.h"

#include <QDir>
#include <thread>

namespace cvn::test {

// Sums progress reports and notes any made off the calling thread.
struct ProgressLog {
    std::uint64_t total = 0;
    bool off_thread = false;
    std::thread::id caller = std::this_thread::get_id();

    s3::ProgressCallback callback()
    {
        return [this](std::uint64_t bytes) {
            total += bytes;
            off_thread = off_thread || std::this_thread::get_id() != caller;
        };
    }
};

// One upload of `data` from a file and one download of it into another, with
// their progress. The files are "up.bin" and "down.bin" in `tree`.
struct RoundTrip {
    ProgressLog up;
    ProgressLog down;
    s3::ObjectInfo info;
    QString target;

    RoundTrip(const s3::S3Client& client, TempTree& tree, const std::string& bucket, const std::string& key,
              const QByteArray& data, std::optional<std::uint64_t> expected_size = std::nullopt)
    {
        const QString source = tree.make_file("up.bin", data);
        s3::UploadFileArgs upload{source.toStdString(), bucket, key};
        upload.metadata = {{"created", "2024-05-06 07:08:09"}};
        upload.transfer.progress = up.callback();
        s3::upload_file(client, upload);

        target = tree.path("down.bin");
        s3::DownloadFileArgs download{bucket, key, {}, {}, target.toStdString()};
        download.transfer.progress = down.callback();
        download.expected_size = expected_size;
        info = s3::download_file(client, download);
    }
};

// Every key a paged listing gives, in the order given, and how many pages it took.
struct PagedListing {
    std::vector<std::string> keys;
    int pages = 0;
};

inline PagedListing list_all_pages(const s3::S3Client& client, const s3::ListObjectsV2Args& args)
{
    PagedListing listing;
    client.list_objects_v2_pages(args, [&](const s3::ListObjectsV2Page& page) {
        ++listing.pages;
        for (const s3::ObjectSummary& object : page.objects)
            listing.keys.push_back(object.key);
    });
    return listing;
}

inline QStringList folder_entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Keys that need encoding in paths, queries and listings.
inline std::vector<std::string> awkward_keys()
{
    return {"keys/with space.txt", "keys/plus+sign", "keys/100%", "keys/%41 is not A",
            "keys/unicode \xc3\xbc \xe6\x97\xa5\xe6\x9c\xac.txt", "keys/~tilde", "keys/a b/c+d%e~f"};
}

// The requests of the server's log that pass the test.
inline std::vector<LoggedRequest> matching(const S3TestServer& server,
                                           const std::function<bool(const LoggedRequest&)>& test)
{
    std::vector<LoggedRequest> found;
    for (const LoggedRequest& request : server.requests()) {
        if (test(request))
            found.push_back(request);
    }
    return found;
}

}  // namespace cvn::test
