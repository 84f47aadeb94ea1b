/*
 * Parses one HTTP request head into a sign-in callback. The request line is reduced to its target,
 * the path is compared, and the query is walked pair by pair while states are counted and the
 * first code is kept. The verdict falls only after the whole query is read, since a second state
 * may come last.
 */
#include "storage/connections/oauth/oauth_callback_request.h"

#include <QByteArray>

namespace cvn {
namespace {

QByteArray form_decoded(std::string_view text)
{
    // Plus signs are replaced before the percent decoding, so "a%2Bb" gives "a+b"; the other order
    // would turn it into "a b".
    QByteArray bytes(text.data(), qsizetype(text.size()));
    bytes.replace('+', ' ');
    return QByteArray::fromPercentEncoding(bytes);
}

// The request target of a GET request line, or empty.
std::string_view get_target(std::string_view head)
{
    const std::string_view line = head.substr(0, head.find("\r\n"));
    const std::size_t first = line.find(' ');
    const std::size_t last = line.rfind(' ');
    // With a single space both searches find the same position, which means the target or the
    // version is missing.
    if (first == std::string_view::npos || first == last || line.substr(0, first) != "GET")
        return {};
    const std::string_view target = line.substr(first + 1, last - first - 1);
    if (target.find(' ') != std::string_view::npos || !line.substr(last + 1).starts_with("HTTP/1."))
        return {};
    return target;
}

}  // namespace

std::optional<AuthorizationCallback> valid_callback(std::string_view head, const QString& state)
{
    const std::string_view target = get_target(head);
    const std::size_t mark = target.find('?');
    // Without a '?' the substr yields the whole target, so a bare "/callback" passes the first
    // test and needs the second.
    if (target.substr(0, mark) != "/callback" || mark == std::string_view::npos)
        return std::nullopt;
    std::string_view query = target.substr(mark + 1);
    const QByteArray wanted = state.toUtf8();
    int states = 0;
    bool state_matches = false;
    AuthorizationCallback callback;
    bool code_seen = false;
    while (!query.empty()) {
        const std::size_t end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
        if (pair.empty())
            continue;
        const std::size_t equals = pair.find('=');
        const QByteArray name = form_decoded(pair.substr(0, equals));
        const QByteArray value =
            equals == std::string_view::npos ? QByteArray() : form_decoded(pair.substr(equals + 1));
        if (name == "state") {
            ++states;
            state_matches = value == wanted;
        } else if (name == "code" && !code_seen) {
            // Set even for an empty value, so in "code=&code=x" the second code is not taken up in
            // place of the first.
            code_seen = true;
            if (!value.isEmpty())
                callback.code = QString::fromUtf8(value);
        }
    }
    // An empty expected state would equal the value of a plain "state=", so it is refused
    // outright.
    if (states != 1 || !state_matches || wanted.isEmpty())
        return std::nullopt;
    return callback;
}

}  // namespace cvn
