// The read/write connections the writers campaign works through: one of our
// S3 test servers per vendor, built when a case first needs it, and what the
// cases read back from it. "b2" is a B2-like bucket (no conditions, every
// write a version), "r2" an R2-like one, "s3" an Amazon-S3-like versioned one.
#pragma once

#include "support/fixtures/writable_connection.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace cvn::s3 {
class S3Client;
}  // namespace cvn::s3

namespace cvn::reliability {

inline constexpr char WRITER_BUCKET[] = "photos";
// Where the writes keep what they replace or delete, at the bucket's root.
inline constexpr char TRASH_ROOT[] = ".wayfold-trash/";
inline constexpr char HISTORY_ROOT[] = ".wayfold-history/";

class WriterStage {
public:
    test::WritableConnection& connection(const QString& kind);
    test::S3TestServer& server(const QString& kind) { return connection(kind).server(); }
    // Providers of their own, each with its own client.
    std::vector<std::unique_ptr<StorageProvider>> providers(const QString& kind, int count);
    // A folder no earlier case wrote in: "c<n>".
    QString fresh_folder();

private:
    std::map<QString, std::unique_ptr<test::WritableConnection>> connections_;
    int folders_ = 0;
};

// The row name of a vendor kind.
QString vendor_name(const QString& kind);

// Multipart uploads still open on keys below the prefix.
int open_uploads_under(const test::S3TestServer& server, const std::string& prefix);

// Writes (PUT, POST, DELETE) after request `since` that carried If-Match or
// If-None-Match, one line each.
QStringList conditional_writes_since(const test::S3TestServer& server, int since);

// Writes after request `since` that the service answered 412 or 409.
int refused_writes_since(const test::S3TestServer& server, int since);

// Keys below the prefix with a current version.
std::vector<std::string> keys_below(const test::S3TestServer& server, const std::string& prefix);

// A plain S3 client of the connection's own endpoint and keys: writes and
// reads that go round the provider.
std::shared_ptr<s3::S3Client> raw_client(test::WritableConnection& connection);

}  // namespace cvn::reliability
