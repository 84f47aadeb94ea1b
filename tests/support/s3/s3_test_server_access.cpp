// The S3 test server's test-side API: seeding and inspecting storage, the request
// log's entries, and arming faults. Split from s3_test_server.cpp, which serves.
#include "support/s3/s3_test_server.h"

#include "support/s3/s3_test_server_members.h"

namespace cvn::test {
namespace {

// Copies a stored version into the plain structure tests see, so later changes in the store do not
// reach it. The caller must say whether it is the latest, as the version itself does not tell.
StoredObject to_stored(const std::string& key, const s3::Version& version, bool is_latest)
{
    StoredObject object;
    object.key = key;
    object.version_id = version.version_id;
    object.delete_marker = version.delete_marker;
    object.is_latest = is_latest;
    // A version may have no data at all; the copy then has an empty string.
    if (version.data)
        object.data = *version.data;
    object.etag = version.etag;
    object.metadata = version.attributes.metadata;
    object.headers = version.attributes.headers;
    object.tags = version.attributes.tags;
    object.last_modified = version.last_modified;
    return object;
}

// Lower-cases only the wanted name and counts on the logged names being lower-case already.
// Returns the first match, or null; the pointer is valid only while the list is unchanged.
const std::pair<std::string, std::string>* find_header(const HeaderList& headers, std::string_view name)
{
    const std::string wanted = s3::lower(name);
    for (const auto& header : headers) {
        if (header.first == wanted)
            return &header;
    }
    return nullptr;
}

}  // namespace

std::string LoggedRequest::header(std::string_view name) const
{
    const auto* found = find_header(headers, name);
    return found ? found->second : std::string();
}

// Unlike header(), tells a header sent with an empty value from one that is absent.
bool LoggedRequest::has_header(std::string_view name) const
{
    return find_header(headers, name) != nullptr;
}

bool LoggedRequest::has_query_param(std::string_view name) const
{
    // The log keeps the query raw, so it is parsed on each call. Names are compared with their
    // case: "partnumber" does not find "partNumber".
    for (const auto& [key, value] : s3::parse_query(query)) {
        if (key == name)
            return true;
    }
    return false;
}

void S3TestServer::create_bucket(const std::string& bucket, BucketMode mode)
{
    m_->store.create_bucket(bucket, mode);
}

void S3TestServer::enable_versioning(const std::string& bucket)
{
    m_->store.enable_versioning(bucket);
}

StoredObject S3TestServer::put_object(const std::string& bucket, const std::string& key, std::string data,
                                      std::map<std::string, std::string> metadata)
{
    s3::ObjectAttributes attributes;
    attributes.metadata = std::move(metadata);
    // Goes straight to the store, with no conditions in the last argument. No request is logged,
    // no signature is checked and no armed fault is used up.
    const s3::Version version = m_->store.put(bucket, key, std::make_shared<const std::string>(std::move(data)),
                                              std::move(attributes), {});
    // Describes the version this call stored instead of looking the key up again, so a client
    // overwriting the key meanwhile does not change the result.
    return to_stored(key, version, true);
}

void S3TestServer::delete_object(const std::string& bucket, const std::string& key)
{
    // Like put_object(), bypasses the request path; the empty arguments make it unconditional.
    m_->store.remove(bucket, key, {}, {});
}

std::optional<StoredObject> S3TestServer::object(const std::string& bucket, const std::string& key) const
{
    const auto versions = m_->store.versions(bucket, key);
    // The list runs newest first, so the front decides: a delete marker there means no current
    // object, even if older versions hold data.
    if (versions.empty() || versions.front().delete_marker)
        return std::nullopt;
    return to_stored(key, versions.front(), true);
}

std::vector<StoredObject> S3TestServer::versions(const std::string& bucket, const std::string& key) const
{
    std::vector<StoredObject> list;
    for (const s3::Version& version : m_->store.versions(bucket, key))
        list.push_back(to_stored(key, version, list.empty()));
    return list;
}

std::vector<std::string> S3TestServer::keys(const std::string& bucket) const
{
    return m_->store.keys(bucket);
}

std::vector<UnfinishedUpload> S3TestServer::unfinished_uploads() const
{
    std::vector<UnfinishedUpload> list;
    // Uploads and their parts come from separate store calls, so the result is a consistent
    // picture only while no client is changing uploads.
    for (const s3::UploadRecord& upload : m_->store.uploads({})) {
        UnfinishedUpload entry{upload.bucket, upload.key, upload.upload_id, {}};
        for (const s3::PartRecord& part : m_->store.parts(upload.bucket, upload.key, upload.upload_id))
            entry.part_numbers.push_back(part.number);
        list.push_back(std::move(entry));
    }
    return list;
}

void S3TestServer::set_page_size(int entries)
{
    // Zero and negative sizes become 1, so a page can always hold an entry. The value is atomic
    // because server threads read it while the test thread sets it.
    m_->page_size = std::max(1, entries);
}

void S3TestServer::fail(const RequestSelector& which, int status, std::string code, std::string message)
{
    s3::Fault fault;
    fault.kind = s3::Fault::Kind::fail;
    fault.status = status;
    fault.code = std::move(code);
    fault.message = std::move(message);
    m_->faults.add(which, std::move(fault));
}

void S3TestServer::delay(const RequestSelector& which, std::chrono::milliseconds pause)
{
    s3::Fault fault;
    fault.kind = s3::Fault::Kind::delay;
    fault.pause = pause;
    m_->faults.add(which, std::move(fault));
}

void S3TestServer::drop_connection(const RequestSelector& which, std::optional<std::size_t> after_bytes)
{
    s3::Fault fault;
    fault.kind = s3::Fault::Kind::drop;
    // The body size is not known when the fault is armed, so the default is a marker that send()
    // turns into half the length. For writes a byte count has no effect: the connection closes
    // after the request is applied.
    fault.after_bytes = after_bytes.value_or(s3::DROP_AT_HALF);
    m_->faults.add(which, std::move(fault));
}

void S3TestServer::cut_request(const RequestSelector& which)
{
    // Uses the drop fault with a marker in place of a byte count; serve() tests for it before the
    // signature check and routing.
    drop_connection(which, s3::DROP_UNHANDLED);
}

void S3TestServer::answer_with(const RequestSelector& which, std::function<std::string(const std::string&)> body)
{
    s3::Fault fault;
    fault.kind = s3::Fault::Kind::answer;
    // Called on a server thread, and only for requests that pass the signature and payload checks;
    // others get their usual error.
    fault.answer = std::move(body);
    m_->faults.add(which, std::move(fault));
}

void S3TestServer::stall_body(const RequestSelector& which, std::size_t after_bytes, std::chrono::milliseconds pause)
{
    s3::Fault fault;
    fault.kind = s3::Fault::Kind::stall;
    // A position at or past the end of the body causes no pause, because the provider is never
    // asked for bytes from there.
    fault.after_bytes = after_bytes;
    fault.pause = pause;
    m_->faults.add(which, std::move(fault));
}

void S3TestServer::answer_error_in_200(const RequestSelector& which, std::string code, std::string message)
{
    // Takes effect only where may_answer_error_in_200() agrees; another request picked by the
    // selector is handled as usual.
    s3::Fault fault;
    fault.kind = s3::Fault::Kind::error_in_200;
    fault.code = std::move(code);
    fault.message = std::move(message);
    m_->faults.add(which, std::move(fault));
}

void S3TestServer::strip_header(const RequestSelector& which, const std::string& name)
{
    s3::Fault fault;
    fault.kind = s3::Fault::Kind::strip_header;
    // Stored in lower case because serve() lower-cases each answer header before comparing it.
    fault.header = s3::lower(name);
    m_->faults.add(which, std::move(fault));
}

void S3TestServer::strip_element(const RequestSelector& which, const std::string& name)
{
    s3::Fault fault;
    fault.kind = s3::Fault::Kind::strip_element;
    // The element name travels in the header field and keeps its case, since XML names are
    // case-sensitive.
    fault.header = name;
    m_->faults.add(which, std::move(fault));
}

void S3TestServer::before(const RequestSelector& which, std::function<void()> hook)
{
    s3::Fault fault;
    fault.kind = s3::Fault::Kind::hook;
    // Runs on a server thread, so whatever it captures must stay alive until then. A standard
    // exception it throws turns into a 500 answer.
    fault.hook = std::move(hook);
    m_->faults.add(which, std::move(fault));
}

void S3TestServer::fail_delete_key(const std::string& bucket, const std::string& key, std::string code,
                                   std::string message)
{
    // Needs no selector: this fault is tied to a bucket and key, not to a count of requests.
    m_->faults.fail_delete_key(bucket, key, std::move(code), std::move(message));
}

void S3TestServer::clear_faults()
{
    m_->faults.clear();
}

}  // namespace cvn::test
