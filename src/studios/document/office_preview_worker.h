// Renders one Office file to PDF bytes for Shiftly's preview.
#pragma once

#include "cvn/job.h"
#include "cvn/platform/office_converter.h"
#include "studios/document/office_preview_key.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <memory>

namespace cvn::studios {

// Never parented: each instance keeps itself in a registry of live previews
// from construction until its `finished`, then deletes itself, so it may
// outlive the Studio that started it. Quitting the application waits for it.
// Built, started and connected on the GUI thread.
class OfficePreviewWorker : public Job {
    Q_OBJECT

public:
    OfficePreviewWorker(int generation, QString source,
                        std::shared_ptr<const platform::OfficeConverter> converter = nullptr);
    ~OfficePreviewWorker() override;

    const int generation;
    const QString source;
    // Set by the caller, handed back with the result.
    OfficePreviewKey cache_key;

    // The previews that have not finished yet.
    static QSet<OfficePreviewWorker*> live();

    // After a successful `ended`: the PDF; empty after a failure, whose
    // message is the end's.
    const QByteArray& pdf() const { return pdf_; }

protected:
    void work() override;

private:
    std::shared_ptr<const platform::OfficeConverter> converter_;
    QByteArray pdf_;
};

}  // namespace cvn::studios
