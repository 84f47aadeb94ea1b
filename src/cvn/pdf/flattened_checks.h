// The checklist every erased output, and every output of a session holding
// one, must pass before it is published.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace cvn::pdf {

inline const QStringList FORBIDDEN_CATALOG_KEYS{"/AA", "/Names", "/AcroForm", "/Metadata", "/OpenAction",
                                                "/OCProperties"};
inline const QStringList FORBIDDEN_PAGE_KEYS{"/AA", "/Thumb", "/Annots", "/Metadata", "/PieceInfo"};
inline const QStringList APPROVED_FONTS{"Helvetica", "Helvetica-Bold", "Times-Roman",
                                        "Times-Bold", "Courier",   "Courier-Bold"};

namespace flattened_texts {
inline const QString REVISIONS = QStringLiteral("Redacted PDF verification failed: multiple PDF revisions found.");
inline const QString PAGES = QStringLiteral("Redacted PDF verification failed: page count or encryption changed.");
inline const QString STRUCTURES = QStringLiteral("Redacted PDF verification failed: original document structures remain.");
inline const QString OUTLINES = QStringLiteral("Redacted PDF verification failed: outlines remain.");
inline const QString PAGE_KEYS = QStringLiteral("Redacted PDF verification failed: annotations or page metadata remain.");
inline const QString FONT = QStringLiteral("Redacted PDF verification failed: unapproved output font.");
inline const QString EMBEDDED = QStringLiteral("Redacted PDF verification failed: a font program was embedded.");
inline const QString XOBJECT = QStringLiteral("Redacted PDF verification failed: non-image source object remains.");
inline const QString TEXT = QStringLiteral("Redacted PDF verification failed: unexpected or missing searchable text.");
}  // namespace flattened_texts

// True, or fails with the first check's message that does not hold. The font
// checks look into the forms a page draws as well as the page itself.
bool verify_flattened_pdf(const QByteArray& data, int page_count, const QString& replacement = {});

}  // namespace cvn::pdf
