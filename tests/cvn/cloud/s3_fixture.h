// Clients for the loopback S3 servers, test data and small checks shared by the
// S3 client tests.
#pragma once

#include "cvn/cloud/s3_client.h"
#include "support/s3_test_server.h"
#include "support/s3rver_process.h"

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
