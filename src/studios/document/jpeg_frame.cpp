/*
 * Walks the marker segments of a JPEG from its start to the first frame header and takes the size
 * and component count from there. Each segment's length gives the jump to the next, so no pixel
 * data is touched. A malformed segment, or a scan before any frame, ends the walk with nothing.
 */
#include "studios/document/jpeg_frame.h"

namespace cvn::studios {
namespace {

constexpr unsigned char MARKER = 0xFF;
constexpr unsigned char START_OF_IMAGE = 0xD8;
constexpr unsigned char START_OF_SCAN = 0xDA;
constexpr unsigned char BASELINE = 0xC0;
constexpr unsigned char EXTENDED = 0xC1;
constexpr unsigned char PROGRESSIVE = 0xC2;

bool is_frame(unsigned char code)
{
    // C0–CF less DHT (C4), JPG (C8) and DAC (CC).
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// Markers that stand alone, without a length.
bool stands_alone(unsigned char code)
{
    return code == 0x01 || (code >= 0xD0 && code <= 0xD7);
}

}  // namespace

std::optional<JpegFrame> embeddable_jpeg_frame(const QByteArray& bytes)
{
    // A plain char may be signed, and 0xFF would then compare as -1.
    const auto at = [&bytes](qsizetype index) { return static_cast<unsigned char>(bytes[index]); };
    if (bytes.size() < 4 || at(0) != MARKER || at(1) != START_OF_IMAGE)
        return std::nullopt;
    qsizetype index = 2;
    while (index + 4 <= bytes.size()) {
        if (at(index) != MARKER)
            return std::nullopt;
        const unsigned char code = at(index + 1);
        if (code == MARKER) {  // fill byte
            ++index;
            continue;
        }
        if (stands_alone(code)) {
            index += 2;
            continue;
        }
        // Big-endian, counting its own two bytes but not the marker: 00 11 gives 17, so the next
        // marker lies 19 bytes on.
        const int length = at(index + 2) << 8 | at(index + 3);
        if (length < 2 || index + 2 + length > bytes.size() || code == START_OF_SCAN)
            return std::nullopt;
        if (is_frame(code)) {
            // Eight covers the two length bytes and the six read below, which keeps those reads
            // inside `bytes`.
            if ((code != BASELINE && code != EXTENDED && code != PROGRESSIVE) || length < 8)
                return std::nullopt;
            const qsizetype frame = index + 4;
            const int precision = at(frame);
            const int height = at(frame + 1) << 8 | at(frame + 2);
            const int width = at(frame + 3) << 8 | at(frame + 4);
            const int components = at(frame + 5);
            // A height of 0 is given later, in a DNL marker, which readers handle badly.
            if (precision != 8 || width == 0 || height == 0 || (components != 1 && components != 3))
                return std::nullopt;
            return JpegFrame{width, height, components};
        }
        index += 2 + length;
    }
    return std::nullopt;
}

}  // namespace cvn::studios
