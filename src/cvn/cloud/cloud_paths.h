// Provider paths of the built-in drive turned into object keys.
#pragma once

#include <QString>
#include <QStringList>

namespace cvn::cloud {

// The components of a provider path: "\" counts as "/", empty and "."
// components are dropped, and a ".." component fails with a ValueError of
// `escape_message` before anything is sent.
QStringList cloud_path_parts(const QString& path, const QString& escape_message);

// The bucket (the first component) and the key below it of an all-buckets
// path; both empty at the top. Fails as cloud_path_parts does.
struct BucketKey {
    QString bucket;
    QString key;
};
BucketKey bucket_and_key(const QString& path, const QString& escape_message);

// "a/b" for the folder "a/b/" or "/a/b": "\" as "/", "/" trimmed at both ends.
QString trimmed_cloud_path(const QString& path);

}  // namespace cvn::cloud
