// Shiftly's preview of the current source: an image, the start of a text
// file, or the rendered pages of an Office document.
#include "studios/document/document_studio.h"

#include "cvn/file_suffix.h"
#include "studios/document/document_inputs.h"
#include "studios/document/office_preview.h"
#include "studios/document/source_image_preview.h"
#include "studios/document/text_preview.h"
#include "studios/image/preview_picture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QLabel>
#include <QListWidgetItem>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStackedWidget>

namespace cvn::studios {

void DocumentStudio::preview_current_file(QListWidgetItem* current)
{
    office_preview_->source_changed();
    if (!current) {
        _show_message(QStringLiteral("Select a text file or image to preview it"));
        return;
    }
    const QString path = current->text();
    const QString suffix = file_suffix(path);
    if (IMAGE_SUFFIXES.contains(suffix))
        _preview_image(path);
    else if (TEXT_SUFFIXES.contains(suffix))
        _preview_text(path);
    else
        office_preview_->show_office_file(path);
}

void DocumentStudio::_preview_image(const QString& path)
{
    const QFileInfo info(path);
    // Decoded scaled and refused past the pixel limit, so that a small file
    // declaring a huge picture cannot exhaust memory; never a FIFO.
    QPixmap pixmap;
    if (info.isFile()) {
        try {
            pixmap = QPixmap::fromImage(load_preview_picture(path).picture);
        } catch (const std::exception&) {
            pixmap = {};
        }
    }
    if (pixmap.isNull()) {
        _show_message(QStringLiteral("Unable to preview ") + info.fileName());
        return;
    }
    image_preview->set_source(pixmap);
    image_preview->setToolTip(path);
    preview_stack->setCurrentWidget(image_preview);
}

void DocumentStudio::_preview_text(const QString& path)
{
    TextPreview preview;
    try {
        preview = read_text_preview(path, PREVIEW_CHARACTERS);
    } catch (const std::exception& error) {
        _show_message(QStringLiteral("Unable to preview file:\n") + QString::fromUtf8(error.what()));
        return;
    }
    // A NUL shows nothing and costs the text layout a font search each.
    preview.text.replace(QChar(0), QChar::ReplacementCharacter);
    if (preview.truncated)
        preview.text += QStringLiteral("\n\n[Preview truncated]");
    text_preview->setPlainText(preview.text);
    text_preview->setToolTip(path);
    preview_stack->setCurrentWidget(text_preview);
}

void DocumentStudio::_show_message(const QString& text)
{
    preview_message->setText(text);
    preview_stack->setCurrentWidget(preview_message);
}

void DocumentStudio::_show_pdf(const QByteArray& pdf)
{
    _close_pdf();
    pdf_buffer_->setData(pdf);
    pdf_buffer_->open(QIODevice::ReadOnly);
    pdf_document_->load(pdf_buffer_);
    pdf_view->pageNavigator()->jump(0, {});
    preview_stack->setCurrentWidget(pdf_view);
}

void DocumentStudio::_close_pdf()
{
    pdf_document_->close();
    pdf_buffer_->close();
    pdf_buffer_->setData(QByteArray());
}

}  // namespace cvn::studios
