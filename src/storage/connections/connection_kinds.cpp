/*
 * Looks names up in the fixed tables of kinds and fields, comparing them as UTF-8 bytes. Matching
 * is exact, so "S3" does not find the kind "s3".
 */
#include "storage/connections/connection_kinds.h"

#include <algorithm>

namespace cvn {
namespace {

template <typename Names>
bool names_hold(const Names& names, const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    // The view points into utf8, which must therefore stay a named variable until the search is
    // over.
    const std::string_view wanted(utf8.constData(), std::size_t(utf8.size()));
    return std::find(names.begin(), names.end(), wanted) != names.end();
}

}  // namespace

const ConnectionKind* find_connection_kind(const QString& key)
{
    const QByteArray utf8 = key.toUtf8();
    const std::string_view wanted(utf8.constData(), std::size_t(utf8.size()));
    const auto found = std::find_if(PROVIDERS.begin(), PROVIDERS.end(),
                                    [&](const ConnectionKind& kind) { return kind.key == wanted; });
    // The pointer leads into the constant table, so it stays valid for the whole run and the
    // caller must not free it.
    return found == PROVIDERS.end() ? nullptr : &*found;
}

bool is_object_kind(const QString& key)
{
    return names_hold(OBJECT_PROVIDERS, key);
}

bool is_secret_field(const QString& name)
{
    return names_hold(SECRET_FIELDS, name);
}

bool is_metadata_field(const QString& name)
{
    return names_hold(METADATA_FIELDS, name);
}

QString text_of(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace cvn
