/*
 * Writes text as a quoted JSON string in printable ASCII, one UTF-16 unit at a time.
 */
#include "cvn/platform/ascii_json.h"

namespace cvn::platform {

QByteArray ascii_json_string(const QString& text)
{
    QByteArray out = "\"";
    for (const QChar unit : text) {
        const char16_t code = unit.unicode();
        switch (code) {
        case u'"': out += "\\\""; break;
        case u'\\': out += "\\\\"; break;
        case u'\n': out += "\\n"; break;
        case u'\r': out += "\\r"; break;
        case u'\t': out += "\\t"; break;
        case u'\b': out += "\\b"; break;
        case u'\f': out += "\\f"; break;
        default:
            if (code < 0x20 || code > 0x7e)
                out += "\\u" + QByteArray::number(code, 16).rightJustified(4, '0');
            else
                out += char(code);
        }
    }
    return out + '"';
}

}  // namespace cvn::platform
