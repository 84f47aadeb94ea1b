// The text pages of the conversion job: the file's lines as plain
// paragraphs under its name, laid out by QTextDocument on A4 pages.
#include "studios/document/document_conversion_worker.h"

#include "cvn/errors.h"
#include "studios/document/pdf_pages.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextLayout>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace cvn::studios {
namespace {

constexpr double MILLIMETRE_POINTS = 72.0 / 25.4;
constexpr double TEXT_MARGIN_POINTS = 18 * MILLIMETRE_POINTS;
// Helvetica: fontconfig gives its metric twin (Liberation Sans) where installed.
constexpr char TEXT_FONT[] = "Helvetica";
constexpr double HEADING_POINTS = 18;
constexpr double HEADING_LEADING = 22;
constexpr double HEADING_SPACE_AFTER = 6;
constexpr double SPACE_UNDER_HEADING = 8;
constexpr double BODY_POINTS = 10;
constexpr double BODY_LEADING = 12;
constexpr double BODY_SPACE_BEFORE = 6;
constexpr double BODY_SPACE_AFTER = 3;
constexpr QChar NO_BREAK_SPACE{0x00A0};
// Any letter spacing makes Qt's shaper leave out ligatures, so that "fi"
// stays two letters that a reader's search and copy find; this much is
// invisible (in points).
constexpr double LIGATURE_OFF_SPACING = 0.001;
// QTextDocument takes margins and line heights in pixels of 96 dpi and scales
// them to its device, which here has one pixel per point.
constexpr double LAYOUT_UNITS_PER_POINT = 96.0 / 72.0;

// Every line break Python's str.splitlines knows.
const QRegularExpression LINE_BREAK(QStringLiteral("\r\n|[\n\r\v\f\x1c\x1d\x1e\u0085\u2028\u2029]"));

QString read_text(const QString& source)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        throw OperationError(QStringLiteral("Cannot read %1: %2").arg(source, file.errorString()));
    if (file.size() > DocumentConversionWorker::MAX_TEXT_SOURCE_BYTES)
        throw OperationError(QStringLiteral("%1 is too large to convert: text files may be at most %2 MiB.")
                                 .arg(QFileInfo(source).fileName())
                                 .arg(DocumentConversionWorker::MAX_TEXT_SOURCE_BYTES / (1024 * 1024)));
    // Reading one byte past the limit tells a file that grew meanwhile.
    const QByteArray bytes = file.read(DocumentConversionWorker::MAX_TEXT_SOURCE_BYTES + 1);
    if (bytes.size() > DocumentConversionWorker::MAX_TEXT_SOURCE_BYTES)
        throw OperationError(QStringLiteral("%1 is too large to convert.").arg(QFileInfo(source).fileName()));
    return QString::fromUtf8(bytes);
}

// Lines as Python splits them: no empty line after a final break.
QStringList split_lines(const QString& text)
{
    QStringList lines = text.split(LINE_BREAK);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

QTextCharFormat font_format(double points, bool bold)
{
    QFont font(QString::fromLatin1(TEXT_FONT));
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, LIGATURE_OFF_SPACING);
    QTextCharFormat format;
    format.setFont(font);
    return format;
}

QTextBlockFormat block_format(double leading, double space_before, Qt::Alignment alignment)
{
    QTextBlockFormat format;
    format.setLineHeight(leading * LAYOUT_UNITS_PER_POINT, QTextBlockFormat::FixedHeight);
    // Only top margins: QTextDocument would merge a bottom and a top margin.
    format.setTopMargin(space_before * LAYOUT_UNITS_PER_POINT);
    format.setAlignment(alignment);
    return format;
}

void fill(QTextDocument& document, const QString& title, const QStringList& lines)
{
    QTextCursor cursor(&document);
    cursor.setBlockFormat(block_format(HEADING_LEADING, 0, Qt::AlignHCenter));
    cursor.setBlockCharFormat(font_format(HEADING_POINTS, true));
    cursor.insertText(title, font_format(HEADING_POINTS, true));
    const QTextCharFormat body = font_format(BODY_POINTS, false);
    double space_before = HEADING_SPACE_AFTER + SPACE_UNDER_HEADING + BODY_SPACE_BEFORE;
    for (const QString& line : lines) {
        cursor.insertBlock(block_format(BODY_LEADING, space_before, Qt::AlignLeft), body);
        // Inserted as text, never markup; blanks collapse as in a paragraph,
        // and an empty line keeps its height.
        const QString shown = line.simplified();
        cursor.insertText(shown.isEmpty() ? QString(NO_BREAK_SPACE) : shown, body);
        space_before = BODY_SPACE_AFTER + BODY_SPACE_BEFORE;
    }
}

// Draws each line on the page the layout put it on. Drawing the document
// clipped per page would repeat, invisibly, every paragraph that crosses a
// page break on both pages, and text extraction would find it twice.
void draw_pages(QTextDocument& document, double page_height, QPdfWriter& writer, QPainter& painter)
{
    int current_page = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QPointF block_origin = document.documentLayout()->blockBoundingRect(block).topLeft();
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const double middle = block_origin.y() + line.y() + line.height() / 2;
            const int page = static_cast<int>(middle / page_height);
            for (; current_page < page; ++current_page)
                writer.newPage();
            line.draw(&painter, block_origin + QPointF(TEXT_MARGIN_POINTS, TEXT_MARGIN_POINTS - page * page_height));
        }
    }
}

}  // namespace

void DocumentConversionWorker::_text_to_pdf(const QString& source, const QString& destination)
{
    const QString title = QFileInfo(source).fileName();
    const QStringList lines = split_lines(read_text(source));
    {
        QPdfWriter writer(destination);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // One device pixel per point.
        writer.setResolution(72);
        writer.setTitle(title);

        const QSizeF frame(A4_POINTS.width() - 2 * TEXT_MARGIN_POINTS, A4_POINTS.height() - 2 * TEXT_MARGIN_POINTS);
        QTextDocument document;
        document.documentLayout()->setPaintDevice(&writer);
        document.setDocumentMargin(0);
        QTextOption wrapping;
        wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document.setDefaultTextOption(wrapping);
        document.setPageSize(frame);
        fill(document, title, lines);

        QPainter painter(&writer);
        if (!painter.isActive())
            throw OperationError(QStringLiteral("Cannot write %1").arg(destination));
        draw_pages(document, frame.height(), writer, painter);
    }
    resize_pages_keeping_top(destination, A4_POINTS);
}

}  // namespace cvn::studios
