/*
 * Reduces a local folder or a cloud prefix to a map from relative path to content hash. Both
 * digests use the same hex form and drop their starting path, so equal trees of plain files give
 * equal maps. The remaining helpers sort the paths of such a map.
 */
#include "side_digest.h"

#include "support/s3/s3_test_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace cvn::reliability {

QByteArray sha256_hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

SideDigest local_digest(const QString& folder)
{
    SideDigest digest;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString relative = base.relativeFilePath(path);
        if (info.isSymLink()) {
            digest[relative] = "link:" + QFile::encodeName(info.symLinkTarget());
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // Neither this word nor a "link:" entry can equal a hex hash, so such a file never
            // passes for a readable copy.
            digest[relative] = "unreadable";
            continue;
        }
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&file);
        digest[relative] = hash.result().toHex();
    }
    return digest;
}

SideDigest cloud_digest(const test::S3TestServer& server, const QString& bucket, const QString& prefix)
{
    SideDigest digest;
    const std::string start = prefix.toStdString();
    for (const std::string& key : server.keys(bucket.toStdString())) {
        // With the prefix "a/b/", the key "a/b/c/d.bin" is recorded as "c/d.bin", while the marker
        // "a/b/c/" is skipped.
        if (key.compare(0, start.size(), start) != 0 || key.back() == '/')
            continue;
        if (const auto object = server.object(bucket.toStdString(), key))
            digest[QString::fromStdString(key.substr(start.size()))] = sha256_hex(QByteArray::fromStdString(object->data));
    }
    return digest;
}

bool is_part_file(const QString& path)
{
    return path.endsWith(QLatin1String(".part"));
}

SideDigest outside_of(const SideDigest& digest, const QStringList& prefixes)
{
    SideDigest outside;
    for (const auto& [path, sha] : digest) {
        // The comparison is textual: the prefix "a" also covers "ab/x", and an empty prefix covers
        // everything.
        const bool inside = std::any_of(prefixes.begin(), prefixes.end(),
                                        [&path](const QString& prefix) { return path.startsWith(prefix); });
        if (!inside)
            outside[path] = sha;
    }
    return outside;
}

}  // namespace cvn::reliability
