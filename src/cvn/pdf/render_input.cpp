/*
 * Serves PDF bytes from memory to QPdfDocument through a buffer device that stays open while the
 * document reads from it.
 */
#include "cvn/pdf/render_input.h"

#include "cvn/errors.h"

#include <QPdfSelection>
#include <QRegularExpression>

namespace cvn::pdf {

RenderInput::RenderInput(const QByteArray& bytes) : bytes_(bytes), device_(&bytes_)
{
    if (!device_.open(QIODevice::ReadOnly))
        throw OperationError(QStringLiteral("PDF rendering input could not be opened."));
    document_.load(&device_);
}

RenderInput::~RenderInput()
{
    document_.close();
}

QStringList RenderInput::text_lines()
{
    QStringList lines;
    for (int page = 0; page < document_.pageCount(); ++page) {
        const QString text = document_.getAllText(page).text();
        // A run of breaks splits once, so a CR LF pair leaves no empty piece between lines;
        // trimming then drops lines of blanks only.
        for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]+")))) {
            if (!line.trimmed().isEmpty())
                lines << line.trimmed();
        }
    }
    return lines;
}

}  // namespace cvn::pdf
