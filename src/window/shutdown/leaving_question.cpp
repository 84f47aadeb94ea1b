/*
 * Builds the text shown before leaving as a list of lines, joined at the end so that no line break
 * trails.
 */
#include "window/shutdown/leaving_question.h"

#include <QFileInfo>

namespace cvn {
namespace {

const QString UNSENT_HEADING = QStringLiteral("These edited cloud files have changes not yet saved to the cloud:");
const QString UNSENT_COPY = QStringLiteral("%1 (in %2)");
const QString UNSENT_CLOSING =
    QStringLiteral("Their copies stay in these folders; nothing more is uploaded once Corvane has closed.");

}  // namespace

QString leaving_question(const QString& question, const QStringList& unsent_copies)
{
    if (unsent_copies.isEmpty())
        return question;
    QStringList lines{question, QString(), UNSENT_HEADING};
    for (const QString& copy : unsent_copies) {
        const QFileInfo file(copy);
        // One call fills both places; with chained calls, a file named "a%2.txt" would get the
        // folder's path inside its name.
        lines.append(UNSENT_COPY.arg(file.fileName(), file.path()));
    }
    lines << QString() << UNSENT_CLOSING;
    return lines.join(u'\n');
}

}  // namespace cvn
