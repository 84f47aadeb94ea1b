/*
 * Builds one SigV4 request by hand and sends it with libcurl. The same header list feeds the
 * canonical request and the lines put on the wire, so the two can't drift apart. The signature has
 * to come last, since it covers the date, the payload hash and the caller's headers. Transport
 * failures are not thrown: they are returned in the answer next to whatever had arrived.
 */
#include "support/s3/s3_signed_request.h"

#include "support/s3/s3_test_crypto.h"
#include "support/s3/s3_test_server.h"
#include "support/s3/s3_test_signature.h"

#include <curl/curl.h>

#include <algorithm>
#include <ctime>
#include <memory>

namespace cvn::test {
namespace {

// Serves as both body and header callback. libcurl takes any return value other than the number of
// bytes offered as an error and aborts the transfer.
std::size_t append_to(char* data, std::size_t size, std::size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// UTC in the basic ISO form SigV4 uses, such as 20240131T235959Z: 16 characters and the
// terminator, which fit the 20 bytes below.
std::string amz_date_now()
{
    const std::time_t now = std::time(nullptr);
    std::tm fields{};
    gmtime_r(&now, &fields);
    char text[20];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &fields);
    return text;
}

struct CurlFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

RawAnswer signed_request(const S3TestServer& server, const std::string& method, const std::string& target,
                         const s3::Fields& headers, const std::string& body)
{
    const std::string date = amz_date_now();
    const std::string payload_hash = s3::hex(s3::sha256(body));
    const auto question = target.find('?');
    s3::SignedRequest request{method, target.substr(0, question),
                              question == std::string::npos ? std::string() : target.substr(question + 1),
                              {{"host", server.host() + ":" + std::to_string(server.port())},
                               {"x-amz-content-sha256", payload_hash},
                               {"x-amz-date", date}}};
    // Lower-cased because canonical header names are, and because the sort and the "host" test
    // below compare exact bytes.
    for (const auto& [name, value] : headers)
        request.headers.emplace_back(s3::lower(name), value);
    std::vector<std::string> names;
    for (const auto& header : request.headers)
        names.push_back(header.first);
    std::sort(names.begin(), names.end());
    // SigV4 lists each signed name once and in order. unique() drops only neighbours, so the sort
    // must come first.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    // The first eight characters, YYYYMMDD. Scope and signature must use the day of this same
    // timestamp; a second clock reading could fall past midnight.
    const std::string day = date.substr(0, 8);
    const std::string scope = day + "/" + server.region() + "/s3/aws4_request";
    const std::string to_sign = s3::string_to_sign(
        date, scope, s3::canonical_request(request, names, payload_hash));
    std::string signed_names;
    for (const auto& name : names)
        signed_names += (signed_names.empty() ? "" : ";") + name;
    const std::string authorization = "AWS4-HMAC-SHA256 Credential=" + server.key_id() + "/" + scope
        + ", SignedHeaders=" + signed_names
        + ", Signature=" + s3::signature(server.secret(), day, server.region(), "s3", to_sign);

    std::unique_ptr<curl_slist, ListFree> list;
    // curl_slist_append returns the head of the list, so ownership is released for the call and
    // taken back from its result.
    const auto add = [&list](const std::string& line) { list.reset(curl_slist_append(list.release(), line.c_str())); };
    for (const auto& [name, value] : request.headers) {
        // libcurl writes Host itself from the URL; the signature holds as long as that equals the
        // host and port signed above.
        if (name != "host")
            add(name + ": " + value);
    }
    add("Authorization: " + authorization);
    // A name with nothing after the colon removes libcurl's own header. Otherwise larger bodies
    // could wait for a "100 Continue".
    add("Expect:");
    // libcurl would label every body as a form.
    if (std::none_of(headers.begin(), headers.end(), [](const auto& h) { return s3::lower(h.first) == "content-type"; }))
        add("Content-Type:");

    RawAnswer answer;
    // Declared after the list and the answer, so the handle is cleaned up before the objects it
    // points to.
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    const std::string url = server.endpoint() + target;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");
    // Without this libcurl would wait for the body that a HEAD answer's Content-Length announces.
    if (method == "HEAD")
        curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
    // An empty PUT or POST goes through here too, so that it sends a Content-Length of 0. libcurl
    // keeps the pointer without copying, and CURLOPT_CUSTOMREQUEST overrides the POST this option
    // implies.
    if (!body.empty() || method == "PUT" || method == "POST") {
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    if (!server.ca_file().empty())
        curl_easy_setopt(curl.get(), CURLOPT_CAINFO, server.ca_file().c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append_to);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, append_to);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &answer.headers);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 30L);
    answer.curl_code = curl_easy_perform(curl.get());
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &answer.status);
    return answer;
}

}  // namespace cvn::test
