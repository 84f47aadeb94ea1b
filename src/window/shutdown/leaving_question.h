// The question before the window goes (Exit, Restart). The save-back
// sessions live only as long as the window: an edited cloud file whose last
// change has not reached the cloud would silently stay local, so the
// question names each such copy and where it is.
#pragma once

#include <QString>
#include <QStringList>

namespace cvn {

// `question` alone without unsent copies; else followed by a blank line,
// the copies (absolute paths), one a line with the folder each stays in.
QString leaving_question(const QString& question, const QStringList& unsent_copies);

}  // namespace cvn
