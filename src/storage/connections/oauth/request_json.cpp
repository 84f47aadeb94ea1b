/*
 * Makes one HTTP call and returns the JSON object of a 2xx answer. request_json picks the method
 * and content type from the kind of body it is given, lets the transport fill a BoundedBody, then
 * tests the status before the text is parsed. Failures become one of a few fixed messages, and the
 * answer's own text is put into none of them.
 */
#include "storage/connections/oauth/request_json.h"

#include "cvn/s3/s3_errors.h"
#include "cvn/s3/s3_http.h"
#include "storage/connections/connection_error.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrl>

#include <string>

namespace cvn {
namespace {

// Keeps a 2xx answer's body and abandons the request once it passes the limit.
class BoundedBody final : public s3::ResponseSink {
public:
    void write(const char* data, std::size_t size) override
    {
        // Compared by subtraction, so the sum cannot overflow; the kept body never passes the
        // limit, so the difference cannot wrap. With 8388000 bytes kept, 608 more are taken and
        // 609 throw.
        if (size > MAX_JSON_RESPONSE_BYTES - body_.size())
            throw ConnectionError(QString::fromLatin1(OAUTH_UNREACHABLE));
        body_.append(data, size);
    }
    void reset() override { body_.clear(); }
    const std::string& body() const { return body_; }

private:
    std::string body_;
};

[[noreturn]] void unreachable()
{
    throw ConnectionError(QString::fromLatin1(OAUTH_UNREACHABLE));
}

[[noreturn]] void refused_status(int status)
{
    // A 400 counts as a sign-in matter too, since OAuth token endpoints refuse an expired or
    // revoked grant with it.
    if (status == 400 || status == 401 || status == 403)
        throw ConnectionError(QString::fromLatin1(OAUTH_ACCESS_DENIED), QString::fromLatin1(STATUS_SIGN_IN_REQUIRED));
    throw ConnectionError(QString::fromLatin1(OAUTH_SERVICE_FAILED));
}

QJsonObject parsed_object(const std::string& body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(body), &error);
    // Valid JSON is not enough: an array at the top level parses without error and is refused
    // here.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        unreachable();
    return document.object();
}

}  // namespace

QByteArray form_encoded(const FormFields& fields)
{
    QByteArray encoded;
    // The fields a = "x y" and b = "1&2" give "a=x%20y&b=1%262". Even a field with an empty name
    // and value adds "=", so the test for a separator holds from the second field on.
    for (const auto& [name, value] : fields) {
        if (!encoded.isEmpty())
            encoded += '&';
        encoded += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return encoded;
}

QJsonObject request_json(s3::HttpTransport& transport, const QString& url, const JsonRequestBody& body,
                         const HeaderFields& headers, const OperationContext& context)
{
    context.throw_if_cancelled();
    s3::HttpRequest request;
    request.operation = "cloud request";
    request.url = url.toStdString();
    std::string content;
    if (const auto* form = std::get_if<FormFields>(&body)) {
        content = form_encoded(*form).toStdString();
        request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    } else if (const auto* json = std::get_if<QJsonObject>(&body)) {
        content = QJsonDocument(*json).toJson(QJsonDocument::Compact).toStdString();
        request.headers.emplace_back("Content-Type", "application/json");
    }
    // The kind of body decides, not its content: an empty form or an empty JSON object is still
    // sent as a POST.
    request.method = std::holds_alternative<std::monostate>(body) ? "GET" : "POST";
    for (const auto& [name, value] : headers)
        request.headers.emplace_back(name.toStdString(), value.toStdString());
    s3::BytesBody request_body(std::move(content));
    if (request.method == "POST")
        request.body = &request_body;
    BoundedBody answer;
    request.sink = &answer;
    request.cancelled = context.cancel_flag;
    if (context.cancelled)
        request.stop_requested = context.cancelled;

    s3::HttpResponse response;
    try {
        response = transport.perform(request);
    } catch (const s3::TransferCancelled&) {
        throw OperationCancelled();
    } catch (const ConnectionError&) {
        // The size limit's own exception passes here unchanged, before the general catch.
        throw;
    } catch (const std::exception&) {
        unreachable();
    }
    if (response.status < 200 || response.status >= 300)
        refused_status(response.status);
    return parsed_object(answer.body());
}

}  // namespace cvn
