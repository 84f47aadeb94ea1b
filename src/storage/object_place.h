// Where a provider path's objects are in an object store: two providers (two
// connections on one bucket, or a connection on the built-in account's bucket)
// can name the same objects under different locations and paths.
#pragma once

#include <QString>

namespace cvn {

struct ObjectPlace {
    QString endpoint;  // normalised_endpoint()
    QString bucket;
    QString key;  // without a trailing "/"; empty for the bucket itself

    friend bool operator==(const ObjectPlace&, const ObjectPlace&) = default;
};

// The endpoint as one service is reached, whichever way it was written:
// scheme and host in lower case ("https" when no scheme is given), the
// scheme's default port and trailing "/" left off.
QString normalised_endpoint(const QString& endpoint);

// `inner` is `outer` itself or lies below it.
bool is_at_or_below(const ObjectPlace& inner, const ObjectPlace& outer);

}  // namespace cvn
