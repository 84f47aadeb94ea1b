// Folivo's import under bad paths, each in a batch between two good PDFs at
// a seeded place: the PDF core's malformed sources, a pipe, a /dev/zero link
// and a folder named like PDFs, a file gone or turned into a link loop after
// it was chosen, a truncated Word document, and a real LibreOffice killed or
// stopped mid-export (then waited out to its time limit, or cancelled).
// What must hold once the import ended:
//  - it ended once, as a success (cancelled when the case cancels, within 3 s);
//  - one error for the bad path, in the program's words, none for the good
//    ones, whose pages come in the batch's order; a cancelled import merges nothing;
//  - every page the import took previews, or fails with a message;
//  - no "cvn-folivo-*" or "cvn-office-*" folder and no LibreOffice process is left.
#include "campaign_table.h"
#include "cvn/pdf/import_worker.h"
#include "cvn/pdf/preview_worker.h"
#include "cvn/platform/libreoffice_converter.h"
#include "cvn/platform/platform_texts.h"
#include "cvn/platform/private_temp_folder.h"
#include "support/fixtures/live_processes.h"
#include "support/fixtures/malformed_pdfs.h"
#include "support/fixtures/office_documents.h"
#include "support/fixtures/pdf_builder.h"
#include "support/fixtures/temp_tree.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace cvn::reliability {
namespace {

enum class Bad { malformed, pipe, device, folder, gone, link_loop, truncated_docx, killed, stopped, stopped_cancelled };

constexpr int RUN_LIMIT_MS = 120000;
constexpr int CANCEL_LIMIT_MS = 3000;
constexpr int PREVIEW_LIMIT_MS = 30000;
// The export time limit of the stopped case, waited out in full runs only.
constexpr int STOPPED_LIMIT_SECONDS = 8;
// Enough pages that soffice.bin is still at work when the case reaches it.
const QByteArray LONG_BODY = QByteArray("<text:p>Filler paragraph that keeps the layout busy.</text:p>").repeated(40'000);

struct Spec {
    Bad bad = Bad::malformed;
    test::MalformedPdf malformed{};
    int position = 0;  // where the bad path goes among the two good ones
    int cancel_ms = 0;
};

QString name_of(const Spec& spec)
{
    switch (spec.bad) {
    case Bad::malformed: return QStringLiteral("malformed: ") + QString::fromUtf8(spec.malformed.name);
    case Bad::pipe: return QStringLiteral("a pipe named x.pdf");
    case Bad::device: return QStringLiteral("a /dev/zero link named z.pdf");
    case Bad::folder: return QStringLiteral("a folder named x.pdf");
    case Bad::gone: return QStringLiteral("a file gone after it was chosen");
    case Bad::link_loop: return QStringLiteral("a file turned into a link loop");
    case Bad::truncated_docx: return QStringLiteral("a truncated .docx");
    case Bad::killed: return QStringLiteral("soffice killed");
    case Bad::stopped: return QStringLiteral("soffice stopped until its time limit");
    case Bad::stopped_cancelled: return QStringLiteral("soffice stopped, then the import cancelled");
    }
    return {};
}

bool runs_office(Bad bad)
{
    return bad == Bad::killed || bad == Bad::stopped || bad == Bad::stopped_cancelled;
}

QStringList leftovers()
{
    return QDir(platform::private_temp_folder())
        .entryList({QStringLiteral("cvn-folivo-*"), QStringLiteral("cvn-office-*")}, QDir::AllEntries | QDir::Hidden);
}

// The bad path of the case, made in `tree`.
QString make_bad(const Spec& spec, test::TempTree& tree)
{
    const auto encoded = [](const QString& path) { return QFile::encodeName(path); };
    switch (spec.bad) {
    case Bad::malformed: return tree.make_file(QStringLiteral("malformed.pdf"), spec.malformed.bytes);
    case Bad::pipe: {
        const QString path = tree.path(QStringLiteral("x.pdf"));
        ::mkfifo(encoded(path).constData(), 0600);
        return path;
    }
    case Bad::device: {
        const QString path = tree.path(QStringLiteral("z.pdf"));
        QFile::link(QStringLiteral("/dev/zero"), path);
        return path;
    }
    case Bad::folder: return tree.make_folder(QStringLiteral("x.pdf"));
    case Bad::gone: {
        const QString path = tree.make_file(QStringLiteral("gone.pdf"), test::simple_pdf(1));
        QFile::remove(path);
        return path;
    }
    case Bad::link_loop: {
        const QString path = tree.make_file(QStringLiteral("loop.pdf"), test::simple_pdf(1));
        QFile::remove(path);
        QFile::link(path, path);
        return path;
    }
    case Bad::truncated_docx: {
        QFile fixture(test::office_fixture(QStringLiteral(".docx")));
        fixture.open(QIODevice::ReadOnly);
        return tree.make_file(QStringLiteral("cut.docx"), fixture.readAll().left(qsizetype(fixture.size() / 2)));
    }
    case Bad::killed:
    case Bad::stopped:
    case Bad::stopped_cancelled:
        return tree.make_file(QStringLiteral("long.docx"), test::flat_text_document(QStringLiteral("long"), LONG_BODY));
    }
    return {};
}

// The running soffice.bin of this process's exports, or 0 when none came in time.
pid_t office_bin()
{
    pid_t found = 0;
    const bool ran = QTest::qWaitFor(
        [&] {
            for (const test::LiveProcess& process : test::office_processes()) {
                if (process.command.endsWith("soffice.bin"))
                    found = process.pid;
            }
            return found != 0;
        },
        60'000);
    return ran ? found : 0;
}

// The fault of an Office case, done while the export runs.
// `clock` starts when the fault is in place (at the cancel, when the case cancels).
void disturb_office(const Spec& spec, pdf::ImportWorker& worker, Findings& found, QElapsedTimer& clock)
{
    const pid_t office = office_bin();
    clock.start();
    if (office == 0) {
        found.fail(QStringLiteral("soffice.bin never ran"));
        return;
    }
    if (spec.bad == Bad::killed) {
        ::kill(office, SIGKILL);
        return;
    }
    const pid_t group = ::getpgid(office);
    if (group > 0 && group != ::getpgrp())
        ::kill(-group, SIGSTOP);
    if (spec.bad == Bad::stopped_cancelled) {
        QThread::msleep(ulong(spec.cancel_ms));
        clock.start();
        worker.cancel();
    }
}

bool clean_message(const QString& message)
{
    return !message.trimmed().isEmpty() && !message.contains(QLatin1String("qpdf"), Qt::CaseInsensitive)
        && !message.contains(QLatin1String("::"));
}

// What the bad path must end with: "ok" when it loads, empty for any clear message.
QString expected_outcome(const Spec& spec)
{
    switch (spec.bad) {
    case Bad::malformed: return spec.malformed.expected;
    case Bad::truncated_docx: return platform::office_created_no_pdf(QStringLiteral("Writer"));
    case Bad::stopped: return platform::office_export_timed_out(STOPPED_LIMIT_SECONDS);
    default: return {};
    }
}

// The first page of each source the import took, through the preview worker.
void check_previews(const pdf::PdfSession& session, Findings& found)
{
    QSet<QString> seen;
    for (const pdf::Page& page : session.pages) {
        if (seen.contains(page.source))
            continue;
        seen.insert(page.source);
        pdf::PreviewWorker preview(session, page.id, 1);
        JobEnd end;
        QObject::connect(
            &preview, &pdf::PreviewWorker::ended, &preview, [&](const JobEnd& ended) { end = ended; },
            Qt::DirectConnection);
        preview.start();
        if (!preview.wait(PREVIEW_LIMIT_MS)) {
            ++found.crashes;
            found.fail(QStringLiteral("a preview never ended"));
            preview.wait();
        } else if (end.succeeded() ? preview.image().isNull() : !clean_message(end.message())) {
            found.fail(QStringLiteral("a preview ended without a picture or its words: ") + end.message());
        }
    }
}

void check_batch(const Spec& spec, const pdf::ImportWorker& worker, const QString& bad, const QStringList& good,
                 Findings& found)
{
    const QString expected = expected_outcome(spec);
    const bool loads = expected == QLatin1String("ok");
    const QList<pdf::ImportFailure>& errors = worker.errors();
    if (errors.size() != (loads ? 0 : 1))
        found.fail(QStringLiteral("%1 errors for one bad path").arg(errors.size()));
    for (const pdf::ImportFailure& error : errors) {
        if (error.path != bad)
            found.fail(QStringLiteral("a good path failed: ") + error.path + QStringLiteral(": ") + error.message);
        if (!clean_message(error.message))
            found.fail(QStringLiteral("not in the program's words: ") + error.message);
        if (!expected.isEmpty() && !loads && error.message != expected)
            found.fail(QStringLiteral("said \"%1\", not \"%2\"").arg(error.message, expected));
    }
    found.ending = errors.isEmpty() ? QStringLiteral("imported whole") : errors.first().message;
    // The sources in the order their pages come, each once.
    QStringList order;
    for (const pdf::Page& page : worker.session().pages) {
        const QString path = worker.session().paths.value(page.source);
        if (order.isEmpty() || order.last() != path)
            order << path;
    }
    QStringList wanted;
    for (const QString& path : good)
        wanted << QFileInfo(path).canonicalFilePath();
    if (loads)
        wanted.insert(spec.position, QFileInfo(bad).canonicalFilePath());
    if (order != wanted)
        found.fail(QStringLiteral("pages from %1, not %2").arg(order.join(u", "), wanted.join(u", ")));
    check_previews(worker.session(), found);
}

void import_once(const Spec& spec, Findings& found)
{
    test::TempTree tree;
    const QStringList good{tree.make_file(QStringLiteral("first.pdf"), test::simple_pdf(2)),
                           tree.make_file(QStringLiteral("second.pdf"), test::simple_pdf(3))};
    const QString bad = make_bad(spec, tree);
    QStringList paths = good;
    paths.insert(spec.position, bad);
    const platform::OfficeTimeLimits limits{spec.bad == Bad::stopped ? STOPPED_LIMIT_SECONDS : 300, 60};
    pdf::ImportWorker worker(paths, std::nullopt, false,
                             std::make_shared<const platform::LibreOfficeConverter>(
                                 platform::LibreOfficeInstall::debian(), limits));
    std::atomic<int> ends = 0;
    JobEnd end;
    QObject::connect(
        &worker, &pdf::ImportWorker::ended, &worker,
        [&](const JobEnd& ended) {
            end = ended;
            ++ends;
        },
        Qt::DirectConnection);
    worker.start();
    QElapsedTimer clock;
    if (runs_office(spec.bad))
        disturb_office(spec, worker, found, clock);
    else
        clock.start();
    if (!worker.wait(RUN_LIMIT_MS)) {
        ++found.crashes;
        found.fail(QStringLiteral("the import never ended"));
        worker.cancel();
        worker.wait();
    }
    if (ends != 1)
        found.fail(QStringLiteral("ended %1 times").arg(ends.load()));

    if (spec.bad == Bad::stopped_cancelled) {
        if (clock.elapsed() > CANCEL_LIMIT_MS)
            found.fail(QStringLiteral("the cancel took %1 ms").arg(clock.elapsed()));
        if (!end.cancelled())
            found.fail(QStringLiteral("a cancelled import ended as: ") + end.message());
        found.ending = QStringLiteral("cancelled");
    } else if (!end.succeeded()) {
        found.fail(QStringLiteral("the import failed: ") + end.message());
    } else {
        check_batch(spec, worker, bad, good, found);
    }

    if (!QTest::qWaitFor([] { return test::office_processes().isEmpty(); }, 5'000))
        found.fail(QStringLiteral("LibreOffice left running"));
    const QStringList left = leftovers();
    if (!left.isEmpty()) {
        found.part_files += int(left.size());
        found.fail(QStringLiteral("left behind: ") + left.join(u", "));
        for (const QString& name : left)
            QDir(platform::private_temp_folder() + '/' + name).removeRecursively();
    }
}

}  // namespace

Campaign folivo_import_campaign()
{
    return {QStringLiteral("folivo_import"), QStringLiteral("Folivo import"), [](QRandomGenerator& random) {
                std::vector<Spec> specs;
                for (const test::MalformedPdf& row : test::malformed_pdfs())
                    specs.push_back({Bad::malformed, row});
                for (const Bad bad : {Bad::pipe, Bad::device, Bad::folder, Bad::gone, Bad::link_loop,
                                      Bad::truncated_docx, Bad::killed, Bad::stopped, Bad::stopped_cancelled})
                    specs.push_back({bad});
                std::vector<Case> cases;
                for (Spec& spec : specs) {
                    spec.position = random.bounded(3);
                    spec.cancel_ms = random.bounded(300);
                    cases.push_back({name_of(spec) + QStringLiteral(", at %1").arg(spec.position + 1),
                                     [spec](Findings& found) { import_once(spec, found); },
                                     spec.bad == Bad::stopped});
                }
                return cases;
            }};
}

}  // namespace cvn::reliability
