// What a side of a transfer holds, by relative path: the SHA-256 of each
// file, never reading through a link (a link is recorded by where it points).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>

namespace cvn::test {
class S3TestServer;
}

namespace cvn::reliability {

using SideDigest = std::map<QString, QByteArray>;

QByteArray sha256_hex(const QByteArray& bytes);

// Every file and link below the folder; part files included.
SideDigest local_digest(const QString& folder);
// Every object below the prefix ("a/b/"), folder markers left out.
SideDigest cloud_digest(const test::S3TestServer& server, const QString& bucket, const QString& prefix);

bool is_part_file(const QString& path);
// The entries of the digest whose path does not start with one of the prefixes.
SideDigest outside_of(const SideDigest& digest, const QStringList& prefixes);

}  // namespace cvn::reliability
