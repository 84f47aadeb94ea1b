#include "folivo_stage.h"

#include "cvn/platform/libreoffice_converter.h"
#include "cvn/platform/private_temp_folder.h"
#include "studios/pdf_edit/pdf_edit_studio.h"
#include "studios/studio_factories.h"
#include "support/fixtures/live_processes.h"
#include "support/fixtures/pdf_builder.h"
#include "support/fixtures/temp_tree.h"
#include "window/studio_host/studio_hosting.h"
#include "window/studio_host/studio_kinds.h"

#include <QDir>
#include <QRandomGenerator>
#include <QThread>

#include <stdexcept>
#include <string>

namespace cvn::reliability {
namespace {

constexpr int LARGE_PAGES = 3000;
constexpr int PAGED_PAGES = 24;
// Strokes on each paged page, so that every preview costs its render real work.
constexpr int PAGED_STROKES = 6000;

// Letter pages of seeded random strokes.
QByteArray drawn_pdf(int pages, int strokes)
{
    test::PdfBuilder builder;
    // The fixed seed gives the same strokes in each run. bounded(612) yields 0 to 611 and
    // bounded(792) 0 to 791, so the end points stay on a 612 by 792 page.
    QRandomGenerator random(11);
    for (int page = 0; page < pages; ++page) {
        QPDFObjectHandle added = builder.add_page();
        std::string content = "0.2 w\n";
        for (int stroke = 0; stroke < strokes; ++stroke)
            content += std::to_string(random.bounded(612)) + ' ' + std::to_string(random.bounded(792)) + " m "
                       + std::to_string(random.bounded(612)) + ' ' + std::to_string(random.bounded(792)) + " l S\n";
        added.replaceKey("/Contents", QPDFObjectHandle::newStream(&builder.pdf(), content));
    }
    return builder.bytes();
}

// Notes its group and runs on with a child of its own, as soffice.bin.
QByteArray stand_in_body()
{
    // The shell writes its own process ID, which live_office_groups takes as a group ID, so the
    // shell has to lead its group. Ending the shell alone would leave the sleep running in that
    // group.
    return "echo $$ >> \"$here/groups\"; sleep " + QByteArray::number(OFFICE_EXPORT_SECONDS) + " & wait";
}

QStringList temp_folders()
{
    return QDir(platform::private_temp_folder())
        .entryList({QStringLiteral("cvn-folivo-*"), QStringLiteral("cvn-office-*")}, QDir::AllEntries | QDir::Hidden);
}

test::WindowSetup setup_with(const test::SofficeStandIn& office)
{
    test::WindowSetup setup;
    setup.studios = studio_factories();
    // Shared, because the factory lambda keeps using the converter after this function has
    // returned.
    auto converter = std::make_shared<const platform::LibreOfficeConverter>(office.install);
    setup.studios[EDIT_KIND] = [converter](StudioHost& host, QWidget* parent, const QStringList& files) {
        return std::make_unique<studios::PdfEditStudio>(&host, parent, files, true, studios::PdfEditJobs{converter, {}});
    };
    return setup;
}

}  // namespace

const FolivoFixtures& folivo_fixtures()
{
    // Both statics are built on the first call and the tree lasts until the program exits, so the
    // paths stay valid for later cases.
    static test::TempTree tree;
    static const FolivoFixtures made{tree.make_file(QStringLiteral("large.pdf"), test::simple_pdf(LARGE_PAGES)),
                                     tree.make_file(QStringLiteral("paged.pdf"), drawn_pdf(PAGED_PAGES, PAGED_STROKES)),
                                     PAGED_PAGES};
    return made;
}

FolivoStage::FolivoStage()
    : office_(std::make_unique<test::SofficeStandIn>(stand_in_body()))
    , panes_(setup_with(*office_))
    , temp_before_(temp_folders())
{
    if (!panes_.relist())
        throw std::runtime_error("the panes did not list");
}

FolivoStage::~FolivoStage() = default;

studios::PdfEditStudio& FolivoStage::open(const QStringList& paths)
{
    window()->show();
    window()->studio_hosting().open_studio(EDIT_KIND, paths);
    // The cast gives null for a missing studio as well as for one of another type, so both end in
    // the throw.
    auto* panel = qobject_cast<studios::PdfEditStudio*>(window()->studio_hosting().studio_of(EDIT_KIND));
    if (!panel)
        throw std::runtime_error("Folivo did not open");
    return *panel;
}

QString FolivoStage::office_document()
{
    return panes_.left.make_file(QStringLiteral("report.docx"), "a Word document");
}

QStringList FolivoStage::live_office_groups() const
{
    QStringList live;
    if (!office_->tree.exists(QStringLiteral("program/groups")))
        return live;
    // Trimming drops the last newline, which would otherwise split off an empty entry that toInt
    // turns into group 0.
    const QList<QByteArray> groups = office_->tree.read(QStringLiteral("program/groups")).trimmed().split('\n');
    for (const QByteArray& group : groups) {
        if (test::group_running(pid_t(group.toInt())))
            live.append(QString::fromLatin1(group));
    }
    return live;
}

QStringList FolivoStage::new_temp_folders() const
{
    QStringList left;
    for (const QString& name : temp_folders()) {
        if (!temp_before_.contains(name))
            left.append(name);
    }
    return left;
}

QStringList FolivoStage::running_threads()
{
    QStringList running;
    // The search goes through the whole object tree below the window, so a thread is found only
    // while it has a parent there.
    for (const QThread* thread : panes_.window()->findChildren<QThread*>()) {
        if (thread->isRunning())
            running.append(QString::fromLatin1(thread->metaObject()->className()));
    }
    return running;
}

}  // namespace cvn::reliability
