// Pixory's runs under faults. Its upload of two outputs (a small PNG in one
// put, a 9 MB TIFF in two parts) into the built-in cloud on our S3 test
// server, with the connection cut after each request of the upload (the
// put, the start of the multipart upload, a part, its completion), once or
// every time; and the window closed, its exit confirmed, at a seeded moment
// while Pixory processes into a local folder or uploads into the cloud.
// What must hold once the run ended:
//  - a failure says so in the "Pixory Error" box, its message ends with the
//    kept note and both local outputs, which exist whole; a cut every time
//    never reads as success;
//  - an object is at an output's key only whole; no upload is left open;
//  - after a success both objects are whole and the private folder is gone;
//  - the window goes with no Pixory thread running, no part file and no
//    half image under a real name in the local folder.
#include "campaign_table.h"
#include "cvn/ui/studio_spin_box.h"
#include "studios/image/image_formats.h"
#include "studios/image/image_processing_worker.h"
#include "studios/image/image_studio.h"
#include "studios/studio_factories.h"
#include "support/fixtures/image_files.h"
#include "support/fixtures/image_panel.h"
#include "support/fixtures/pane_fixture.h"
#include "support/fixtures/temp_tree.h"
#include "support/s3/cloud_account_server.h"
#include "window/studio_host/cloud_output_worker.h"
#include "window/studio_host/studio_hosting.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace cvn::reliability {
namespace {

constexpr char BUCKET[] = "pix";
constexpr int FOREVER = 1000;
constexpr int RUN_LIMIT_MS = 180000;
constexpr int CLOSE_CASES = 16;
constexpr int LATEST_CLOSE_MS = 1500;
const QStringList OUTPUTS{QStringLiteral("shot_1.png"), QStringLiteral("shot_2.tiff")};

QByteArray bytes_of(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The two sources, one account server, and what a run must write.
class PixoryStage {
public:
    PixoryStage() : server_(test::S3Backend::own, {BUCKET})
    {
        root_.make_folder(QStringLiteral("src"));
        sources_ = {test::write_flat_image(root_.path("src/small.png"), {64, 48}, Qt::darkCyan),
                    test::write_flat_image(root_.path("src/large.tiff"), {2000, 1500}, Qt::darkYellow, "tiff")};
        // The outputs of an undisturbed run, for the bytes every copy must hold.
        ImageProcessingWorker reference(sources_, root_.path("reference"), QStringLiteral("Pixels"), 0, 0, 100, true,
                                        QString::fromLatin1(KEEP_ORIGINAL), 90, QStringLiteral("shot"));
        JobEnd end;
        QObject::connect(&reference, &ImageProcessingWorker::ended, &reference,
                         [&end](const JobEnd& ended) { end = ended; }, Qt::DirectConnection);
        reference.start();
        reference.wait();
        if (!end.succeeded())
            throw std::runtime_error("the reference run failed: " + end.message().toStdString());
        for (const QString& name : OUTPUTS)
            expected_.append(bytes_of(root_.path("reference/" + name)));
    }

    test::CloudAccountServer& server() { return server_; }
    test::S3TestServer& own() { return *server_.own(); }
    const QStringList& sources() const { return sources_; }
    const QByteArray& expected(int index) const { return expected_[index]; }
    QString local_folder(const QString& name) { return root_.make_folder(name); }
    // The next case's folder in the bucket, made so the pane can show it.
    QString next_prefix()
    {
        const QString prefix = QStringLiteral("p%1").arg(++cases_);
        server_.put(QString::fromLatin1(BUCKET), prefix + "/out/seen.txt", "x");
        return prefix;
    }

    test::WindowSetup setup() const
    {
        test::WindowSetup made;
        made.account = server_.settings();
        return made;
    }

    // Fills in Pixory's form: both sources as they are, base name "shot".
    void fill(ImageStudio& panel) const
    {
        panel.add_paths(sources_);
        panel.width_spin->setValue(0);
        panel.height_spin->setValue(0);
        panel.filename->setText(QStringLiteral("shot"));
    }

    // Each output's object is absent or whole; no upload of the case is open.
    void check_bucket(const QString& prefix, bool all_there, Findings& found)
    {
        for (int index = 0; index < OUTPUTS.size(); ++index) {
            const QString key = prefix + "/out/" + OUTPUTS[index];
            if (!server_.head(QString::fromLatin1(BUCKET), key)) {
                if (all_there)
                    found.fail(key + QStringLiteral(" is missing after a success"));
                continue;
            }
            if (server_.get(QString::fromLatin1(BUCKET), key) != expected_[index]) {
                ++found.half_written;
                found.fail(key + QStringLiteral(" does not hold the whole output"));
            }
        }
        for (const test::UnfinishedUpload& upload : own().unfinished_uploads()) {
            if (QString::fromStdString(upload.key).startsWith(prefix + u'/')) {
                ++found.open_uploads;
                found.fail(QStringLiteral("an upload of %1 is left open").arg(QString::fromStdString(upload.key)));
            }
        }
    }

    // A failure's box lists both local outputs, which are whole; they are
    // then removed, as the user would once told.
    void check_kept(const QString& text, Findings& found)
    {
        const QString note = QString::fromLatin1(CloudOutputWorker::KEPT_NOTE);
        if (!text.contains(note)) {
            found.fail(QStringLiteral("the failure does not name the kept outputs: ") + text);
            return;
        }
        if (text.contains(QStringLiteral("http")) || text.contains(u'<'))
            found.fail(QStringLiteral("raw service text reached the box: ") + text);
        const QStringList kept = text.section(note, 1).split(u'\n');
        if (kept.size() != OUTPUTS.size()) {
            found.fail(QStringLiteral("the box lists %1 outputs").arg(kept.size()));
            return;
        }
        for (int index = 0; index < kept.size(); ++index) {
            if (bytes_of(kept[index]) != expected_[index]) {
                ++found.files_lost;
                found.fail(kept[index] + QStringLiteral(" is not the whole kept output"));
            }
        }
        QDir(QFileInfo(kept[0]).path()).removeRecursively();
    }

private:
    test::TempTree root_;
    test::CloudAccountServer server_;
    QStringList sources_;
    QList<QByteArray> expected_;
    int cases_ = 0;
};

struct Cut {
    QString what;
    std::function<void(test::S3TestServer&, const std::string& prefix, int count)> arm;
};

std::vector<Cut> upload_cuts()
{
    const auto on_key = [](const char* method, const char* name, const char* query = "") {
        return [method, name, query](test::S3TestServer& server, const std::string& prefix, int count) {
            server.drop_connection({.count = count, .method = method, .query_param = query,
                                    .key = prefix + "/out/" + name});
        };
    };
    return {
        {QStringLiteral("the put of shot_1.png"), on_key("PUT", "shot_1.png")},
        {QStringLiteral("the start of shot_2.tiff's upload"), on_key("POST", "shot_2.tiff", "uploads")},
        {QStringLiteral("part 1 of shot_2.tiff"),
         [](test::S3TestServer& server, const std::string& prefix, int count) {
             server.drop_connection({.nth = 1, .count = count, .method = "PUT", .query_param = "partNumber",
                                     .key = prefix + "/out/shot_2.tiff"});
         }},
        {QStringLiteral("part 2 of shot_2.tiff"),
         [](test::S3TestServer& server, const std::string& prefix, int count) {
             server.drop_connection({.nth = 2, .count = count, .method = "PUT", .query_param = "partNumber",
                                     .key = prefix + "/out/shot_2.tiff"});
         }},
        {QStringLiteral("the completion of shot_2.tiff's upload"), on_key("POST", "shot_2.tiff", "uploadId")},
    };
}

void upload_under_cut(PixoryStage& stage, const Cut& cut, int count, Findings& found)
{
    const QString prefix = stage.next_prefix();
    const QStringList staged_before = test::image_staging_folders();
    test::ImagePanel panel(stage.setup());
    if (!panel.window().settle())
        throw std::runtime_error("the start listings did not end");
    panel.window()->switch_location(PaneId::Left, QStringLiteral("cloud"));
    if (!test::open_folder(panel.window(), PaneId::Left, QString::fromLatin1(BUCKET) + u'/' + prefix + "/out"))
        throw std::runtime_error("the cloud folder did not list");
    stage.fill(*panel);
    panel->use_left_output_folder();
    cut.arm(stage.own(), prefix.toStdString(), count);
    const bool ended = panel.process_and_wait(RUN_LIMIT_MS);
    stage.own().clear_faults();
    if (!ended) {
        ++found.crashes;
        found.fail(QStringLiteral("the run did not end"));
        return;
    }
    const QList<test::PromptRecord>& boxes = panel.window().prompts().records();
    const bool failed = !boxes.isEmpty();
    found.ending = failed ? boxes.last().text : panel->status_label->text();
    if (failed) {
        if (boxes.size() != 1 || boxes[0].title != QStringLiteral("Pixory Error"))
            found.fail(QStringLiteral("expected one \"Pixory Error\" box, got %1").arg(boxes.size()));
        stage.check_kept(boxes[0].text, found);
    } else {
        if (count == FOREVER)
            found.fail(QStringLiteral("a connection cut every time read as success"));
        const QString created = QStringLiteral("Created 2 image(s) in Cloud:/%1/%2/out").arg(QLatin1String(BUCKET), prefix);
        if (panel->status_label->text() != created)
            found.fail(QStringLiteral("the status reads ") + panel->status_label->text());
        if (test::image_staging_folders() != staged_before)
            found.fail(QStringLiteral("the private folder stayed after a success"));
    }
    stage.check_bucket(prefix, !failed, found);
}

// The window's Pixory, opened as the user does: its card, then its start.
ImageStudio* open_pixory(test::TestWindow& window)
{
    window->open_image_tool();
    auto* start = window->right_pane_stack->currentWidget()->findChild<QPushButton*>(QStringLiteral("WelcomeStartButton"));
    if (!start)
        throw std::runtime_error("no welcome card");
    start->click();
    auto* pixory = qobject_cast<ImageStudio*>(window->active_studio_window());
    if (!pixory)
        throw std::runtime_error("Pixory was not built");
    return pixory;
}

void close_under_run(PixoryStage& stage, bool cloud, int after_ms, Findings& found)
{
    test::WindowSetup setup = stage.setup();
    setup.studios = studio_factories();
    const QString prefix = stage.next_prefix();
    const QString folder = stage.local_folder(prefix);
    setup.manual_locations = test::fixture_setup(folder).manual_locations;
    test::TestWindow window(setup);
    if (!window.settle())
        throw std::runtime_error("the start listings did not end");
    if (cloud) {
        window->switch_location(PaneId::Left, QStringLiteral("cloud"));
        if (!test::open_folder(window, PaneId::Left, QString::fromLatin1(BUCKET) + u'/' + prefix + "/out"))
            throw std::runtime_error("the cloud folder did not list");
    } else {
        window->switch_location(PaneId::Left, test::fixture_id(folder));
        if (!window.settle())
            throw std::runtime_error("the left folder did not list");
    }
    window->show();
    ImageStudio* pixory = open_pixory(window);
    stage.fill(*pixory);
    pixory->use_left_output_folder();
    pixory->btn_process->click();
    QTest::qWait(after_ms);
    const bool working = pixory->worker() || pixory->save_worker();
    window.prompts().script(test::PromptReply::answer(ui::Answer::Yes));
    window->close();
    found.ending = working ? QStringLiteral("closed while Pixory worked") : QStringLiteral("closed after its run");
    if (window->isVisible() || !window->shutdown_sequence().complete())
        found.fail(QStringLiteral("the window did not go"));
    for (const QThread* job : window->findChildren<ImageProcessingWorker*>()) {
        if (job->isRunning()) {
            ++found.crashes;
            found.fail(QStringLiteral("Pixory's processing still runs after the close"));
        }
    }
    for (const QThread* job : window->findChildren<CloudOutputWorker*>()) {
        if (job->isRunning()) {
            ++found.crashes;
            found.fail(QStringLiteral("Pixory's upload still runs after the close"));
        }
    }
    for (const QString& name : test::entries(folder)) {
        const int index = int(OUTPUTS.indexOf(name));
        if (name.endsWith(QStringLiteral(".part"))) {
            ++found.part_files;
            found.fail(QStringLiteral("part file left: ") + name);
        } else if (index < 0 || bytes_of(QDir(folder).filePath(name)) != stage.expected(index)) {
            ++found.half_written;
            found.fail(name + QStringLiteral(" is not a whole output"));
        }
    }
    if (cloud)
        stage.check_bucket(prefix, false, found);
    // Outputs a cloud run kept for the user.
    for (const QString& staged : test::image_staging_folders())
        QDir(staged).removeRecursively();
}

}  // namespace

Campaign pixory_campaign()
{
    return {QStringLiteral("pixory"), QStringLiteral("Pixory runs"), [](QRandomGenerator& random) {
                auto stage = std::make_shared<PixoryStage>();
                std::vector<Case> cases;
                for (const Cut& cut : upload_cuts()) {
                    for (const int count : {1, FOREVER}) {
                        cases.push_back({QStringLiteral("Pixory's upload, %1 cut%2")
                                             .arg(cut.what, count == FOREVER ? QStringLiteral(" every time") : QString()),
                                         [stage, cut, count](Findings& found) {
                                             upload_under_cut(*stage, cut, count, found);
                                         }});
                    }
                }
                for (int index = 0; index < CLOSE_CASES; ++index) {
                    const bool cloud = index % 2 == 1;
                    const int after = int(random.bounded(LATEST_CLOSE_MS));
                    cases.push_back({QStringLiteral("the window closed %1 ms into Pixory's run into %2")
                                         .arg(after)
                                         .arg(cloud ? "the cloud" : "a local folder"),
                                     [stage, cloud, after](Findings& found) {
                                         close_under_run(*stage, cloud, after, found);
                                     }});
                }
                return cases;
            }};
}

}  // namespace cvn::reliability
