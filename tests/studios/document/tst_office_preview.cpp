// Shiftly's Office preview: one rendering at a time, only the newest request
// next, three results kept, late results dropped; its threads outlive their
// owner and quitting waits for them. A gated converter stands in for
// LibreOffice so that each rendering ends when the test says.
#include "studios/document/office_preview.h"
#include "studios/document/office_preview_worker.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSignalSpy>
#include <QWaitCondition>

#include <memory>
#include <thread>

using cvn::studios::OfficePreview;
using cvn::studios::OfficePreviewWorker;

namespace {

// Each export waits until released, then writes "PDF of <file name>".
class GatedConverter : public cvn::platform::OfficeConverter {
public:
    // Records the file name, then sleeps on the condition until a release is available, uses it up
    // and writes the PDF. The last parameter is left unnamed and unread, so nothing but release()
    // ends an export and a test can hold a rendering open as long as it likes.
    cvn::platform::OfficeExportRun export_pdf(const QString& source, const QString& destination,
                                              cvn::platform::OfficeApplication,
                                              cvn::platform::OfficeExportPurpose purpose,
                                              const std::atomic_bool*) const override
    {
        QMutexLocker lock(&mutex_);
        started_ << QFileInfo(source).fileName();
        previews_only_ = previews_only_ && purpose == cvn::platform::OfficeExportPurpose::preview;
        // Releases are counted, so one given before the export gets here is kept rather than lost;
        // render() relies on that. The loop checks the count again after each wake-up, since
        // another export may have taken the release first.
        while (releases_ == 0)
            released_.wait(&mutex_);
        --releases_;
        QFile pdf(destination);
        if (writes_pdf && pdf.open(QIODevice::WriteOnly))
            pdf.write("PDF of " + QFileInfo(source).fileName().toUtf8());
        return {};
    }

    // When false, an export ends normally but leaves no file at the destination. Set it before
    // asking for the preview.
    bool writes_pdf = true;

    void release()
    {
        QMutexLocker lock(&mutex_);
        ++releases_;
        released_.wakeAll();
    }
    QStringList started() const
    {
        QMutexLocker lock(&mutex_);
        return started_;
    }
    bool previews_only() const
    {
        QMutexLocker lock(&mutex_);
        return previews_only_;
    }

private:
    mutable QMutex mutex_;
    mutable QWaitCondition released_;
    mutable QStringList started_;
    // Starts true and stays false once an export has had another purpose, so one check at the end
    // covers every export so far.
    mutable bool previews_only_ = true;
    mutable int releases_ = 0;
};

QStringList shown_pdfs(const QSignalSpy& spy)
{
    QStringList shown;
    for (const QList<QVariant>& call : spy)
        shown << QString::fromUtf8(call.at(0).toByteArray());
    return shown;
}

}  // namespace

class TestOfficePreview : public QObject {
    Q_OBJECT

    std::unique_ptr<cvn::test::TempTree> tree_;
    std::shared_ptr<GatedConverter> converter_;
    std::unique_ptr<OfficePreview> preview_;

    // Leaves an existing file as it is. a_changed_file_renders_again() needs this, as its second
    // render() must see the bytes it appended, not a fresh file.
    QString file(const QString& name)
    {
        return tree_->exists(name) ? tree_->path(name) : tree_->make_file(name, name.toUtf8());
    }

    // Renders `name` to the end and waits until its thread has finished.
    void render(const QString& name)
    {
        QSignalSpy shown(preview_.get(), &OfficePreview::pdf_shown);
        preview_->show_office_file(file(name));
        converter_->release();
        QVERIFY(shown.wait(10'000));
        // The PDF can be shown before the worker is gone; returning earlier would let the next
        // request find the worker still there.
        QTRY_VERIFY(preview_->_preview_worker.isNull());
    }

private Q_SLOTS:
    void init()
    {
        tree_ = std::make_unique<cvn::test::TempTree>();
        converter_ = std::make_shared<GatedConverter>();
        preview_ = std::make_unique<OfficePreview>(converter_);
    }
    void cleanup()
    {
        // The order matters: the owner goes first, then its leftover threads get releases so that
        // they can leave the converter. Eight is more than needed, and the surplus is harmless
        // because init() makes a new converter.
        preview_.reset();
        for (int i = 0; i < 8; ++i)
            converter_->release();
        QTRY_VERIFY(OfficePreviewWorker::live().isEmpty());
    }

    void quick_picks_render_the_first_and_the_last()
    {
        QSignalSpy shown(preview_.get(), &OfficePreview::pdf_shown);
        QSignalSpy messages(preview_.get(), &OfficePreview::message_shown);
        preview_->show_office_file(file("a.docx"));
        // Once the converter has listed a.docx its export is blocked, so the next two requests
        // surely arrive during a rendering.
        QTRY_COMPARE(converter_->started(), QStringList{"a.docx"});
        preview_->show_office_file(file("b.xlsx"));
        preview_->show_office_file(file("c.pptx"));
        QCOMPARE(messages.last().at(0).toString(), QStringLiteral("Rendering document pages with LibreOffice…"));

        converter_->release();
        QTRY_COMPARE(converter_->started(), (QStringList{"a.docx", "c.pptx"}));
        converter_->release();
        QVERIFY(shown.wait(10'000));
        QCOMPARE(shown_pdfs(shown), QStringList{"PDF of c.pptx"});
        QVERIFY2(converter_->previews_only(), "previews use the preview time limit");
        QTRY_VERIFY(preview_->_preview_worker.isNull());
        // One entry, not two: a.docx was rendered as well, but a newer request had come in by
        // then, so that result was dropped.
        QCOMPARE(preview_->_office_preview_cache.size(), std::size_t(1));
        QCOMPARE(QFileInfo(preview_->_office_preview_cache.front().first.path).fileName(), QStringLiteral("c.pptx"));
    }

    void a_cached_file_shows_at_once()
    {
        render("a.docx");
        render("b.docx");
        // No release is given and no event loop runs between the call and the check, so the PDF
        // has to be shown from within show_office_file() itself.
        QSignalSpy shown(preview_.get(), &OfficePreview::pdf_shown);
        preview_->show_office_file(file("a.docx"));
        QCOMPARE(shown_pdfs(shown), QStringList{"PDF of a.docx"});
        QCOMPARE(converter_->started(), (QStringList{"a.docx", "b.docx"}));
    }

    void a_changed_file_renders_again()
    {
        render("a.docx");
        QFile changed(tree_->path("a.docx"));
        // The file grows from 6 bytes to 15, so it differs in size and not just in its time.
        QVERIFY(changed.open(QIODevice::Append));
        changed.write(" and more");
        changed.close();
        render("a.docx");
        QCOMPARE(converter_->started(), (QStringList{"a.docx", "a.docx"}));
    }

    void after_a_fourth_the_first_renders_again()
    {
        for (const char* name : {"a.docx", "b.docx", "c.docx", "d.docx"})
            render(name);
        QCOMPARE(preview_->_office_preview_cache.size(), OfficePreview::CACHE_SIZE);
        render("a.docx");
        QCOMPARE(converter_->started(), (QStringList{"a.docx", "b.docx", "c.docx", "d.docx", "a.docx"}));
    }

    void a_late_result_is_neither_shown_nor_cached()
    {
        QSignalSpy shown(preview_.get(), &OfficePreview::pdf_shown);
        preview_->show_office_file(file("a.docx"));
        QTRY_COMPARE(converter_->started(), QStringList{"a.docx"});
        preview_->source_changed();
        converter_->release();
        // Waiting for the worker to go gives the result its chance to arrive; otherwise the count
        // of 0 could hold merely because it was too early.
        QTRY_VERIFY(preview_->_preview_worker.isNull());
        QCOMPARE(shown.count(), 0);
        QVERIFY(preview_->_office_preview_cache.empty());
    }

    void a_failure_shows_the_message()
    {
        QSignalSpy messages(preview_.get(), &OfficePreview::message_shown);
        // path() gives a name without making the file. The message has to come from within the
        // call, as nothing here waits for it.
        preview_->show_office_file(tree_->path("gone.docx"));
        QCOMPARE(messages.count(), 1);
        QVERIFY2(messages.last().at(0).toString().startsWith("Unable to preview file: "),
                 qPrintable(messages.last().at(0).toString()));

        converter_->writes_pdf = false;
        preview_->show_office_file(file("empty.docx"));
        converter_->release();
        // Three messages: the one for gone.docx, the notice that rendering has begun, and the
        // failure.
        QTRY_COMPARE(messages.count(), 3);
        QCOMPARE(messages.last().at(0).toString(),
                 QStringLiteral("Office preview unavailable. Corvane could not render this file with LibreOffice.\n\n"
                                "LibreOffice Writer did not create a PDF. Check that it can open this file and export "
                                "to PDF."));
        QTRY_VERIFY(preview_->_preview_worker.isNull());
        QVERIFY(preview_->_office_preview_cache.empty());
    }

    void a_preview_thread_outlives_its_owner()
    {
        preview_->show_office_file(file("a.docx"));
        QTRY_COMPARE(OfficePreviewWorker::live().size(), 1);
        const QPointer<OfficePreviewWorker> worker = *OfficePreviewWorker::live().begin();
        // A parent would delete the thread along with the owner while it still runs.
        QVERIFY(worker->parent() == nullptr);
        preview_.reset();
        QVERIFY(worker && worker->isRunning());
        converter_->release();
        QTRY_VERIFY(worker.isNull());
        QVERIFY(OfficePreviewWorker::live().isEmpty());
    }

    void quitting_waits_for_a_running_preview()
    {
        preview_->show_office_file(file("a.docx"));
        QTRY_COMPARE(OfficePreviewWorker::live().size(), 1);
        const QPointer<OfficePreviewWorker> worker = *OfficePreviewWorker::live().begin();
        // The main thread is about to block in aboutToQuit, so the release has to come from
        // another thread. The 300 ms let the wait begin first, and the lambda's own shared pointer
        // keeps the converter alive.
        std::thread releaser([converter = converter_] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            converter->release();
        });
        // Calling the signal directly runs its slots before the call returns, without really
        // quitting the test program.
        QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection);
        QVERIFY2(worker && worker->isFinished(), "aboutToQuit returned before the preview ended");
        releaser.join();
    }
};

CVN_TEST_MAIN(TestOfficePreview)
#include "tst_office_preview.moc"
