// Listings: ListObjects (V1 and V2), ListObjectVersions, ListMultipartUploads, ListParts.
#include "support/s3/s3_test_router.h"

#include "support/s3/s3_test_crypto.h"

#include <algorithm>

namespace cvn::test::s3 {
namespace {

// Spells a flag as the lower-case text that goes into the XML documents.
const char* truth(bool value)
{
    return value ? "true" : "false";
}

// Keys and prefixes as the listing shows them: URL-encoded when the client asked.
class KeyText {
public:
    // Without encoding-type the text stays as it is, "url" turns encoding on, and anything else is
    // answered with a 400. The listings build this object before they query the store, so a bad
    // value fails ahead of the lookup.
    explicit KeyText(const S3Request& request)
    {
        if (request.has_param("encoding-type")) {
            if (request.param("encoding-type") != "url")
                throw S3Error(400, "InvalidArgument", "Invalid Encoding Method specified in Request");
            encode_ = true;
        }
    }

    // Applied only on the way out: prefixes, delimiters and key markers reach the store unencoded.
    std::string operator()(const std::string& text) const { return encode_ ? listing_encode(text) : text; }
    // Tells the client that it must decode the names it receives, so the element appears only when
    // they were encoded.
    void declare(XmlWriter& xml) const
    {
        if (encode_)
            xml.leaf("EncodingType", "url");
    }

private:
    bool encode_ = false;
};

// The header is kept with an object only if the write sent it, so a missing entry is shown as
// STANDARD.
std::string storage_class(const Version& version)
{
    const auto it = version.attributes.headers.find("x-amz-storage-class");
    return it == version.attributes.headers.end() ? "STANDARD" : it->second;
}

void write_prefixes(XmlWriter& xml, const ListingPage& page, const KeyText& text)
{
    for (const auto& prefix : page.common_prefixes)
        xml.open("CommonPrefixes").leaf("Prefix", text(prefix)).close();
}

}  // namespace

// Takes the smaller of the two: 1000 asked with a page size of 2 gives 2, while 1 asked stays 1.
// The page size is an atomic loaded on each call, so a new value counts from the next call on.
int S3Router::page_entries(int asked) const
{
    return std::min(asked, page_size_.load());
}

// Both versions share one store query and differ in where the start key comes from and in how the
// next page is named. V2 wraps that key in a base64 token, V1 shows it as a plain marker.
S3Answer S3Router::list_objects(const S3Request& request)
{
    const bool v2 = request.param("list-type") == "2";
    const KeyText text(request);
    const int asked = page_limit(request, "max-keys");
    // The store gets the reduced page size, while MaxKeys below still reports the asked limit.
    // With 1000 asked and a page size of 2, the client sees MaxKeys 1000, and at most 2 is the
    // limit handed to the store.
    ListingRequest listing{request.param("prefix"), request.param("delimiter"), {}, {}, page_entries(asked)};
    if (v2) {
        if (request.has_param("continuation-token")) {
            const std::string token = request.param("continuation-token");
            // Reverses the base64 applied to NextContinuationToken below, so the token is just the
            // key to go on from. An empty result counts as a bad token; otherwise the listing
            // would start again from the beginning.
            listing.key_marker = from_base64(token);
            if (listing.key_marker.empty())
                throw S3Error(400, "InvalidArgument", "The continuation token provided is incorrect");
        } else {
            // Read only when there is no token: on later pages the token decides the position, and
            // start-after is merely echoed.
            listing.key_marker = request.param("start-after");
        }
    } else {
        listing.key_marker = request.param("marker");
    }
    const ListingPage page = store_.list_objects(request.bucket, listing);

    XmlWriter xml("ListBucketResult");
    xml.leaf("Name", request.bucket).leaf("Prefix", text(listing.prefix));
    if (!listing.delimiter.empty())
        xml.leaf("Delimiter", text(listing.delimiter));
    if (v2) {
        if (request.has_param("continuation-token"))
            xml.leaf("ContinuationToken", request.param("continuation-token"));
        if (request.has_param("start-after"))
            xml.leaf("StartAfter", text(request.param("start-after")));
        // Common prefixes count as well as objects: 3 entries and 2 prefixes give a KeyCount of 5.
        xml.leaf("KeyCount", std::to_string(page.entries.size() + page.common_prefixes.size()));
    } else {
        xml.leaf("Marker", text(listing.key_marker));
    }
    xml.leaf("MaxKeys", std::to_string(asked));
    text.declare(xml);
    xml.leaf("IsTruncated", truth(page.truncated));
    if (page.truncated) {
        // The token carries the raw key, since base64 already makes it plain text. NextMarker is
        // readable text and so follows the encoding the client chose.
        if (v2)
            xml.leaf("NextContinuationToken", base64(page.next_key_marker));
        else
            xml.leaf("NextMarker", text(page.next_key_marker));
    }
    for (const ObjectEntry& entry : page.entries) {
        xml.open("Contents")
            .leaf("Key", text(entry.key))
            .leaf("LastModified", iso_date(entry.version.last_modified))
            .leaf("ETag", entry.version.etag)
            .leaf("Size", std::to_string(entry.version.data->size()))
            .leaf("StorageClass", storage_class(entry.version));
        // V1 entries always name the owner; V2 entries do so only on fetch-owner=true.
        if (request.param("fetch-owner") == "true" || !v2)
            xml.open("Owner").leaf("ID", "cvn-test-owner").leaf("DisplayName", "cvn-test").close();
        xml.close();
    }
    write_prefixes(xml, page, text);
    return S3Answer::xml(xml.finish());
}

// Pages are resumed by a pair, key and version id, because one key can have more versions than fit
// on a page.
S3Answer S3Router::list_versions(const S3Request& request)
{
    const KeyText text(request);
    const int asked = page_limit(request, "max-keys");
    const ListingRequest listing{request.param("prefix"), request.param("delimiter"), request.param("key-marker"),
                                 request.param("version-id-marker"), page_entries(asked)};
    // A version id only has a position within its key, so it is refused without one. The reverse,
    // a key marker alone, is accepted.
    if (!listing.version_marker.empty() && listing.key_marker.empty())
        throw S3Error(400, "InvalidArgument", "A version-id marker cannot be specified without a key marker.");
    const ListingPage page = store_.list_versions(request.bucket, listing);

    XmlWriter xml("ListVersionsResult");
    xml.leaf("Name", request.bucket)
        .leaf("Prefix", text(listing.prefix))
        .leaf("KeyMarker", text(listing.key_marker))
        .leaf("VersionIdMarker", listing.version_marker);
    if (page.truncated) {
        xml.leaf("NextKeyMarker", text(page.next_key_marker));
        // Left out when the store names only a key to continue from.
        if (!page.next_version_marker.empty())
            xml.leaf("NextVersionIdMarker", page.next_version_marker);
    }
    xml.leaf("MaxKeys", std::to_string(asked));
    if (!listing.delimiter.empty())
        xml.leaf("Delimiter", text(listing.delimiter));
    text.declare(xml);
    xml.leaf("IsTruncated", truth(page.truncated));
    for (const ObjectEntry& entry : page.entries) {
        const Version& version = entry.version;
        // Objects and delete markers share one sequence in the order of the store, and only the
        // element name tells them apart.
        xml.open(version.delete_marker ? "DeleteMarker" : "Version")
            .leaf("Key", text(entry.key))
            .leaf("VersionId", version.version_id)
            .leaf("IsLatest", truth(entry.is_latest))
            .leaf("LastModified", iso_date(version.last_modified));
        // A delete marker has no content to describe, so ETag, Size and StorageClass are written
        // for real versions only.
        if (!version.delete_marker) {
            xml.leaf("ETag", version.etag)
                .leaf("Size", std::to_string(version.data->size()))
                .leaf("StorageClass", storage_class(version));
        }
        xml.open("Owner").leaf("ID", "cvn-test-owner").leaf("DisplayName", "cvn-test").close();
        xml.close();
    }
    write_prefixes(xml, page, text);
    return S3Answer::xml(xml.finish());
}

// Paging is done here rather than in the store: sort all uploads of the bucket, skip those up to
// the markers, then fill one page.
S3Answer S3Router::list_uploads(const S3Request& request)
{
    const KeyText text(request);
    const int asked = page_limit(request, "max-uploads");
    const std::string prefix = request.param("prefix");
    const std::string key_marker = request.param("key-marker");
    const std::string id_marker = request.param("upload-id-marker");
    std::vector<UploadRecord> uploads = store_.uploads(request.bucket);
    // The markers work by comparison, so the order must match them: key first, then upload id to
    // separate several uploads of one key.
    std::sort(uploads.begin(), uploads.end(), [](const UploadRecord& a, const UploadRecord& b) {
        return std::tie(a.key, a.upload_id) < std::tie(b.key, b.upload_id);
    });
    std::vector<UploadRecord> page;
    bool truncated = false;
    for (const UploadRecord& upload : uploads) {
        // compare() also copes with keys shorter than the prefix, which simply differ, and an
        // empty prefix matches every key.
        if (upload.key.compare(0, prefix.size(), prefix) != 0)
            continue;
        // With key marker "b" and no id marker, all uploads of "b" are skipped. With id marker
        // "5", those of "b" whose id sorts after "5" are still listed. An id marker without a key
        // marker has no effect.
        if (!key_marker.empty()
            && (upload.key < key_marker || (upload.key == key_marker && (id_marker.empty() || upload.upload_id <= id_marker))))
            continue;
        // Tested before adding, so truncated is set only when a further matching upload exists; a
        // page that is exactly full at the end is not truncated.
        if (static_cast<int>(page.size()) == page_entries(asked)) {
            truncated = true;
            break;
        }
        page.push_back(upload);
    }

    XmlWriter xml("ListMultipartUploadsResult");
    xml.leaf("Bucket", request.bucket)
        .leaf("KeyMarker", text(key_marker))
        .leaf("UploadIdMarker", id_marker)
        .leaf("Prefix", text(prefix));
    // The markers name the last upload shown, which the next request then skips along with those
    // before it.
    if (truncated)
        xml.leaf("NextKeyMarker", text(page.back().key)).leaf("NextUploadIdMarker", page.back().upload_id);
    xml.leaf("MaxUploads", std::to_string(asked));
    text.declare(xml);
    xml.leaf("IsTruncated", truth(truncated));
    for (const UploadRecord& upload : page) {
        xml.open("Upload")
            .leaf("Key", text(upload.key))
            .leaf("UploadId", upload.upload_id)
            .open("Initiator").leaf("ID", "cvn-test-owner").leaf("DisplayName", "cvn-test").close()
            .open("Owner").leaf("ID", "cvn-test-owner").leaf("DisplayName", "cvn-test").close()
            .leaf("Initiated", iso_date(upload.initiated + options_.clock_ahead))
            .leaf("StorageClass", "STANDARD")
            .close();
    }
    return S3Answer::xml(xml.finish());
}

// Pages through the parts of one upload by part number. The key is written unencoded here, as this
// listing takes no encoding-type.
S3Answer S3Router::list_parts(const S3Request& request)
{
    const int asked = page_limit(request, "max-parts");
    const std::string marker_text = request.param("part-number-marker");
    // Without a marker the listing starts above 0, and text that does not begin with a number also
    // yields 0.
    const int marker = marker_text.empty() ? 0 : std::atoi(marker_text.c_str());
    std::vector<PartRecord> page;
    bool truncated = false;
    // This loop relies on receiving the parts in ascending number: the last one kept becomes the
    // next marker, and a lower number arriving later would be lost between pages.
    for (const PartRecord& part : store_.parts(request.bucket, request.key, request.param("uploadId"))) {
        if (part.number <= marker)
            continue;
        // As with uploads, a further part has to exist before the page counts as truncated.
        if (static_cast<int>(page.size()) == page_entries(asked)) {
            truncated = true;
            break;
        }
        page.push_back(part);
    }

    XmlWriter xml("ListPartsResult");
    xml.leaf("Bucket", request.bucket)
        .leaf("Key", request.key)
        .leaf("UploadId", request.param("uploadId"))
        .leaf("PartNumberMarker", std::to_string(marker));
    if (truncated)
        xml.leaf("NextPartNumberMarker", std::to_string(page.back().number));
    xml.leaf("MaxParts", std::to_string(asked)).leaf("IsTruncated", truth(truncated)).leaf("StorageClass", "STANDARD");
    for (const PartRecord& part : page) {
        xml.open("Part")
            .leaf("PartNumber", std::to_string(part.number))
            .leaf("LastModified", iso_date(part.last_modified))
            .leaf("ETag", part.etag)
            .leaf("Size", std::to_string(part.size))
            .close();
    }
    return S3Answer::xml(xml.finish());
}

}  // namespace cvn::test::s3
