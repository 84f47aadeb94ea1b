#include "studios/pdf_edit/jpeg_end.h"

namespace cvn::studios {
namespace {

constexpr quint8 JPEG_MARKER = 0xFF;
constexpr quint8 JPEG_START_OF_IMAGE = 0xD8;
constexpr quint8 JPEG_END_OF_IMAGE = 0xD9;
constexpr quint8 JPEG_START_OF_SCAN = 0xDA;
constexpr quint8 JPEG_TEMPORARY = 0x01;
constexpr quint8 JPEG_STUFFED = 0x00;

bool is_restart_code(quint8 code)
{
    return code >= 0xD0 && code <= 0xD7;
}

}  // namespace

bool jpeg_reaches_end(QByteArrayView bytes)
{
    const auto* data = reinterpret_cast<const quint8*>(bytes.data());
    const qsizetype size = bytes.size();
    if (size < 4 || data[0] != JPEG_MARKER || data[1] != JPEG_START_OF_IMAGE)
        return false;
    qsizetype at = 2;
    while (at + 1 < size) {
        if (data[at] != JPEG_MARKER)
            return false;
        const quint8 code = data[at + 1];
        if (code == JPEG_MARKER) {  // a fill byte before the marker
            ++at;
            continue;
        }
        at += 2;
        if (code == JPEG_END_OF_IMAGE)
            return true;
        if (code == JPEG_TEMPORARY || is_restart_code(code))
            continue;
        if (at + 2 > size)
            return false;
        const qsizetype length = (qsizetype(data[at]) << 8) | data[at + 1];
        if (length < 2)
            return false;
        at += length;
        if (code != JPEG_START_OF_SCAN)
            continue;
        // The coded data: a marker byte in it is followed by a stuffed zero
        // or a restart code; anything else is the next marker.
        while (at + 1 < size
               && !(data[at] == JPEG_MARKER && data[at + 1] != JPEG_STUFFED && !is_restart_code(data[at + 1])))
            ++at;
    }
    return false;
}

}  // namespace cvn::studios
