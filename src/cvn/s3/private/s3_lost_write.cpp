/*
 * Judges from an object's current state whether a write or delete with a lost answer took effect.
 * Both judge functions compare ETags through same_etag, which ignores quotes and letter case.
 * multipart_etag computes the ETag for a multipart upload from its parts.
 */
#include "cvn/s3/private/s3_lost_write.h"

#include <QByteArray>
#include <QCryptographicHash>

namespace cvn::s3 {
namespace {

std::string_view unquoted(std::string_view etag)
{
    if (etag.size() >= 2 && etag.front() == '"' && etag.back() == '"')
        etag = etag.substr(1, etag.size() - 2);
    return etag;
}

}  // namespace

bool same_etag(std::string_view a, std::string_view b)
{
    a = unquoted(a);
    b = unquoted(b);
    // Two empty ETags do not match, so a missing one never proves anything.
    return !a.empty() && QByteArray(a.data(), static_cast<qsizetype>(a.size())).toLower()
        == QByteArray(b.data(), static_cast<qsizetype>(b.size())).toLower();
}

LostWrite judge_lost_put(const std::optional<ObjectInfo>& current, std::string_view sent_etag,
                         std::string_view if_match)
{
    if (!current)
        return if_match.empty() ? LostWrite::not_applied : LostWrite::conflict;
    // Tested before if_match: when old and new content are identical, both match and the write
    // counts as applied.
    if (same_etag(current->etag, sent_etag))
        return LostWrite::applied;
    if (!if_match.empty() && same_etag(current->etag, if_match))
        return LostWrite::not_applied;
    return LostWrite::conflict;
}

LostWrite judge_lost_delete(const std::optional<ObjectInfo>& current, std::string_view if_match)
{
    if (!current)
        return LostWrite::applied;
    return same_etag(current->etag, if_match) ? LostWrite::not_applied : LostWrite::conflict;
}

std::string multipart_etag(const std::vector<CompletedPart>& parts)
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    for (const CompletedPart& part : parts) {
        const std::string_view hex = unquoted(part.etag);
        const QByteArray digest = QByteArray::fromHex(QByteArray(hex.data(), static_cast<qsizetype>(hex.size())));
        // fromHex() skips invalid characters, so 32 characters with a stray one give fewer than 16
        // bytes.
        if (hex.size() != 32 || digest.size() != 16)
            return {};
        // The hash runs over the binary digests, not their hex text; three parts give an ETag
        // ending in "-3".
        md5.addData(digest);
    }
    std::string etag(1, '"');
    etag += md5.result().toHex().toStdString();
    etag += '-';
    etag += std::to_string(parts.size());
    etag += '"';
    return etag;
}

}  // namespace cvn::s3
