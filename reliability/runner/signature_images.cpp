// Folivo's signature import over hostile and unusual images: PNG, JPEG, TIFF
// and WebP files cut at seeded lengths; bombs (PNGs, a JPEG and a TIFF that
// declare far more pixels than they hold); a CMYK JPEG, a 16-bit PNG and a
// multi-page TIFF. What must hold:
//  - the import ends within 2 s, its memory growing by at most 256 MiB;
//  - it either gives a PNG that decodes, within 1600 × 800, or fails with a
//    message naming the file, never with another failure;
//  - a bomb and a truncated file are refused; the unusual but whole images
//    are taken at their size with their first page's colours.
#include "campaign_table.h"
#include "cvn/errors.h"
#include "peak_resident.h"
#include "studios/image/image_library.h"
#include "studios/pdf_edit/signature_image.h"
#include "support/fixtures/image_files.h"
#include "support/fixtures/temp_tree.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QtEndian>

#include <vips/vips8>

#include <functional>
#include <optional>

namespace cvn::reliability {
namespace {

constexpr qint64 IMPORT_LIMIT_MS = 2000;
constexpr qint64 MEMORY_LIMIT_MIB = 256;
constexpr int CUTS_PER_FORMAT = 8;
const QSize PHOTO{400, 200};

enum class Expect { refused, taken };

struct Input {
    QString name;  // the file's name, whose suffix the import is offered by
    std::function<void(const QString& path)> write;
    Expect expect = Expect::refused;
    QSize size;        // of a taken image
    QRgb colour = 0;   // its centre, when taken
};

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

void write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

QByteArray photo(const char* format)
{
    return encoded(test::photo_like_image(PHOTO), format);
}

// A JPEG whose frame header declares `size`, its few real rows unchanged.
QByteArray jpeg_declaring(QSize size)
{
    QByteArray bytes = photo("jpg");
    const qsizetype frame = bytes.indexOf(QByteArray("\xff\xc0", 2));
    qToBigEndian(quint16(size.height()), bytes.data() + frame + 5);
    qToBigEndian(quint16(size.width()), bytes.data() + frame + 7);
    return bytes;
}

// A little-endian grey TIFF declaring `size` with one strip of 16 bytes.
QByteArray tiff_declaring(QSize size)
{
    struct Tag {
        quint16 id;
        quint16 type;
        quint32 value;
    };
    const QList<Tag> tags{{256, 4, quint32(size.width())}, {257, 4, quint32(size.height())}, {258, 3, 8},
                          {259, 3, 1},  {262, 3, 1},  {273, 4, 0 /* strip */}, {277, 3, 1},
                          {278, 4, quint32(size.height())}, {279, 4, 16}};
    QByteArray bytes("II*\0", 4);
    bytes.append(QByteArray(4, '\0'));
    qToLittleEndian(quint32(8), bytes.data() + 4);
    QByteArray directory(2 + tags.size() * 12 + 4, '\0');
    qToLittleEndian(quint16(tags.size()), directory.data());
    const quint32 strip = quint32(8 + directory.size());
    for (qsizetype i = 0; i < tags.size(); ++i) {
        char* entry = directory.data() + 2 + i * 12;
        qToLittleEndian(tags[i].id, entry);
        qToLittleEndian(tags[i].type, entry + 2);
        qToLittleEndian(quint32(1), entry + 4);
        const quint32 value = tags[i].id == 273 ? strip : tags[i].value;
        if (tags[i].type == 3)
            qToLittleEndian(quint16(value), entry + 8);
        else
            qToLittleEndian(value, entry + 8);
    }
    return bytes + directory + QByteArray(16, '\x7f');
}

void write_cmyk_jpeg(const QString& path)
{
    ensure_image_library();
    // Cyan 0, magenta and yellow full, black 0: red, as printed.
    const std::vector<double> ink{0, 255, 255, 0};
    vips::VImage image = vips::VImage::black(PHOTO.width(), PHOTO.height(), vips::VImage::option()->set("bands", 4))
                             .new_from_image(ink)
                             .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK))
                             .cast(VIPS_FORMAT_UCHAR);
    image.jpegsave(QFile::encodeName(path).constData());
}

void write_sixteen_bit_png(const QString& path)
{
    QImage image(PHOTO, QImage::Format_RGBA64);
    image.fill(QColor(20, 120, 220));
    write_bytes(path, encoded(image, "png"));
}

void write_two_page_tiff(const QString& path)
{
    ensure_image_library();
    const vips::VImage first = vips::VImage::black(PHOTO.width(), PHOTO.height(),
                                                   vips::VImage::option()->set("bands", 3))
                                   .new_from_image(std::vector<double>{0, 160, 0})
                                   .cast(VIPS_FORMAT_UCHAR);
    const vips::VImage second = first.new_from_image(std::vector<double>{200, 0, 200}).cast(VIPS_FORMAT_UCHAR);
    vips::VImage pages = first.join(second, VIPS_DIRECTION_VERTICAL).copy();
    pages.set("page-height", PHOTO.height());
    pages.tiffsave(QFile::encodeName(path).constData());
}

std::vector<Input> inputs(QRandomGenerator& random)
{
    std::vector<Input> table;
    for (const char* format : {"png", "jpg", "tiff", "webp"}) {
        const QByteArray whole = photo(format);
        for (int cut = 0; cut < CUTS_PER_FORMAT; ++cut) {
            // Past the header, short of the end.
            const qsizetype length = 64 + qsizetype(random.bounded(int(whole.size() - 64)));
            table.push_back({QStringLiteral("cut%1.%2").arg(length).arg(QLatin1String(format)),
                             [whole, length](const QString& path) { write_bytes(path, whole.left(length)); }});
        }
    }
    for (const QSize size : {QSize(60000, 60000), QSize(20000, 20000), QSize(1000000, 300)})
        table.push_back({QStringLiteral("bomb%1x%2.png").arg(size.width()).arg(size.height()),
                         [size](const QString& path) { test::write_png_declaring(path, size); }});
    table.push_back({QStringLiteral("bomb.jpg"),
                     [](const QString& path) { write_bytes(path, jpeg_declaring({60000, 60000})); }});
    table.push_back({QStringLiteral("bomb.tif"),
                     [](const QString& path) { write_bytes(path, tiff_declaring({60000, 60000})); }});
    table.push_back({QStringLiteral("cmyk.jpg"), write_cmyk_jpeg, Expect::taken, PHOTO, qRgb(255, 0, 0)});
    table.push_back({QStringLiteral("deep.png"), write_sixteen_bit_png, Expect::taken, PHOTO, qRgb(20, 120, 220)});
    table.push_back({QStringLiteral("pages.tiff"), write_two_page_tiff, Expect::taken, PHOTO, qRgb(0, 160, 0)});
    return table;
}

bool near(QRgb got, QRgb wanted)
{
    const auto close = [](int a, int b) { return std::abs(a - b) <= 24; };
    return close(qRed(got), qRed(wanted)) && close(qGreen(got), qGreen(wanted)) && close(qBlue(got), qBlue(wanted));
}

void import_one(const Input& input, Findings& found)
{
    test::TempTree tree;
    const QString path = tree.path(input.name);
    input.write(path);
    const PeakResident memory;
    QElapsedTimer clock;
    clock.start();
    std::optional<QImage> taken;
    QString refusal;
    try {
        taken = QImage::fromData(studios::signature_png(path), "PNG");
    } catch (const UserError& error) {
        refusal = error.message();
    } catch (const std::exception& error) {
        ++found.crashes;
        found.fail(QStringLiteral("threw another failure: ") + QString::fromUtf8(error.what()));
    }
    found.ending = taken ? QStringLiteral("taken at %1 × %2").arg(taken->width()).arg(taken->height())
                         : QStringLiteral("refused: ") + refusal;
    if (clock.elapsed() > IMPORT_LIMIT_MS)
        found.fail(QStringLiteral("took %1 ms").arg(clock.elapsed()));
    if (memory.growth_mib() > MEMORY_LIMIT_MIB)
        found.fail(QStringLiteral("memory grew by %1 MiB").arg(memory.growth_mib()));
    if (!refusal.isEmpty() && !refusal.contains(input.name))
        found.fail(QStringLiteral("the refusal does not name the file: ") + refusal);
    if (input.expect == Expect::refused) {
        if (taken)
            found.fail(QStringLiteral("taken, not refused: ") + found.ending);
        return;
    }
    if (!taken || taken->isNull()) {
        found.fail(QStringLiteral("not taken: ") + found.ending);
        return;
    }
    if (taken->size() != input.size)
        found.fail(QStringLiteral("taken at the wrong size: ") + found.ending);
    const QRgb centre = taken->pixel(taken->width() / 2, taken->height() / 2);
    if (!near(centre, input.colour))
        found.fail(QStringLiteral("the colour %1 is not %2")
                       .arg(QColor(centre).name(), QColor(input.colour).name()));
}

}  // namespace

Campaign signature_images_campaign()
{
    return {QStringLiteral("signature_images"), QStringLiteral("Signature images"), [](QRandomGenerator& random) {
                std::vector<Case> cases;
                for (const Input& input : inputs(random)) {
                    // Each whole image and each bomb is a fault of its own.
                    const bool single = !input.name.startsWith(QLatin1String("cut"));
                    cases.push_back(
                        {input.name, [input](Findings& found) { import_one(input, found); }, false, single});
                }
                return cases;
            }};
}

}  // namespace cvn::reliability
