/*
 * Each validate() is assembled from a few small checks that nest: an upload check includes the
 * object check, which includes the bucket check. Every rejection ends in refuse(), which throws,
 * so the first broken rule is the one reported and later lines may rely on the earlier ones having
 * passed. The checks read only the struct's own fields, change nothing and keep no state, so they
 * can be repeated freely.
 */
#include "cvn/s3/s3_operations.h"

#include "cvn/errors.h"

#include <QString>

namespace cvn::s3 {
namespace {

// The text is converted as Latin-1, so messages must stay within that set. Because this never
// returns, callers need no else or return after it.
[[noreturn]] void refuse(const char* text)
{
    throw ValueError(QString::fromLatin1(text));
}

void require_bucket(const std::string& bucket)
{
    if (bucket.empty())
        refuse("An S3 request needs a bucket name.");
    // Only blanks, control characters, slashes, DEL and bytes from 0x80 up are refused here;
    // length and letter case are left to the service.
    for (unsigned char c : bucket) {
        if (c <= ' ' || c == '/' || c >= 0x7F)
            refuse("The bucket name holds characters that S3 does not allow.");
    }
}

void require_object(const std::string& bucket, const std::string& key)
{
    require_bucket(bucket);
    if (key.empty())
        refuse("An S3 object request needs a key.");
}

// Upper case is refused because header names ignore case: the map could hold both "Tag" and "tag",
// which would become one header.
bool is_token_char(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
}

// Header values travel on one line: no line breaks or other control characters.
void require_header_value(const std::string& value)
{
    // The bytes are read as unsigned so that UTF-8 text passes; as negative signed chars, bytes
    // from 0x80 up would compare below the space and be refused. An empty value passes.
    for (unsigned char c : value) {
        if ((c < ' ' && c != '\t') || c == 0x7F)
            refuse("An S3 header value holds a control character.");
    }
}

void require_header_fields(const Metadata& metadata, const ContentHeaders& content)
{
    for (const auto& [name, value] : metadata) {
        if (name.empty())
            refuse("An S3 metadata name is empty.");
        for (unsigned char c : name) {
            if (!is_token_char(c))
                refuse("S3 metadata names take lower-case letters, digits, \"-\", \"_\" and \".\" only.");
        }
        require_header_value(value);
    }
    // This list is kept by hand: a new text field in ContentHeaders goes unchecked until it is
    // added here. bucket_key_enabled is a bool and needs no check.
    for (const auto* field : {&content.content_type, &content.cache_control, &content.content_disposition,
                              &content.content_encoding, &content.content_language, &content.expires,
                              &content.server_side_encryption, &content.sse_kms_key_id}) {
        if (*field)
            require_header_value(**field);
    }
}

void require_part_number(int number)
{
    // The message spells out the limit, so it has to change together with MAX_PART_NUMBER.
    if (number < 1 || number > MAX_PART_NUMBER)
        refuse("An S3 part number lies between 1 and 10000.");
}

void require_upload(const std::string& bucket, const std::string& key, const std::string& upload_id)
{
    require_object(bucket, key);
    if (upload_id.empty())
        refuse("A multipart request needs an upload id.");
}

}  // namespace

void ListObjectsV2Args::validate() const
{
    require_bucket(bucket);
    if (max_keys < 0)
        refuse("The page size of a listing cannot be negative.");
}

void ListObjectVersionsArgs::validate() const
{
    require_bucket(bucket);
    if (max_keys < 0)
        refuse("The page size of a listing cannot be negative.");
}

void HeadObjectArgs::validate() const
{
    require_object(bucket, key);
    require_header_value(if_match);
}

void GetObjectArgs::validate() const
{
    require_object(bucket, key);
    require_header_value(if_match);
    // Both ends are inclusive, so equal ends are valid: 5 to 5 asks for one byte.
    if (range && range->first > range->last)
        refuse("A byte range ends before it starts.");
}

void GetObjectTaggingArgs::validate() const
{
    require_object(bucket, key);
}

void PutObjectArgs::validate() const
{
    require_object(bucket, key);
    require_header_fields(metadata, content);
    require_header_value(if_match);
    if (if_none_match_any && !if_match.empty())
        refuse("A put is either create-only or replace-only, not both.");
}

void CopyObjectArgs::validate() const
{
    require_object(source_bucket, source_key);
    require_object(bucket, key);
    require_header_value(if_source_match);
    require_header_fields(metadata, content);
    // The comparison is with a struct whose fields are all unset, so even a field set to an empty
    // string counts as new metadata.
    if (metadata_directive == MetadataDirective::copy && (!metadata.empty() || content != ContentHeaders{}))
        refuse("A copy that keeps the source's metadata takes no new metadata.");
}

void DeleteObjectArgs::validate() const
{
    require_object(bucket, key);
    require_header_value(if_match);
}

void DeleteObjectsArgs::validate() const
{
    require_bucket(bucket);
    if (objects.empty() || objects.size() > MAX_DELETE_KEYS)
        refuse("DeleteObjects takes 1 to 1000 keys.");
    // One empty key refuses the whole batch. Duplicate keys pass.
    for (const ObjectIdentifier& object : objects) {
        if (object.key.empty())
            refuse("An S3 object request needs a key.");
    }
}

void ListMultipartUploadsArgs::validate() const
{
    require_bucket(bucket);
}

void CreateMultipartUploadArgs::validate() const
{
    require_object(bucket, key);
    require_header_fields(metadata, content);
}

void UploadPartArgs::validate() const
{
    require_upload(bucket, key, upload_id);
    require_part_number(part_number);
}

void UploadPartCopyArgs::validate() const
{
    require_upload(bucket, key, upload_id);
    require_part_number(part_number);
    require_object(source_bucket, source_key);
    require_header_value(if_source_match);
    // The range is not optional here, and a default one passes as 0 to 0, which is the first byte
    // alone.
    if (range.first > range.last)
        refuse("A byte range ends before it starts.");
}

void CompleteMultipartUploadArgs::validate() const
{
    require_upload(bucket, key, upload_id);
    if (parts.empty())
        refuse("A multipart upload completes with at least one part.");
    // Zero lies below the lowest part number, so the first part always passes the order check.
    // Equal numbers are refused too: 1, 3, 3 stops at the second 3, while the gap in 1, 3 is
    // accepted.
    int previous = 0;
    for (const CompletedPart& part : parts) {
        require_part_number(part.part_number);
        if (part.part_number <= previous)
            refuse("The parts of a multipart upload are listed in ascending order.");
        if (part.etag.empty())
            refuse("Every completed part needs its ETag.");
        previous = part.part_number;
    }
}

void AbortMultipartUploadArgs::validate() const
{
    require_upload(bucket, key, upload_id);
}

}  // namespace cvn::s3
