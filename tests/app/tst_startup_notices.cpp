// The start's notices: the .env problems and the preferences file's fate,
// told once in the window's status line.
#include "app/startup_notices.h"

#include "cvn/cloud/dotenv.h"
#include "cvn/ui/process_status_label.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"

using namespace cvn;

class TestStartupNotices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void collects_dotenv_problems_then_the_preferences_file()
    {
        test::TempTree tree;
        const Preferences preferences(tree.make_file("p.json", "{\"dark_mode\": tr"));
        cloud::DotenvMerge dotenv;
        dotenv.problems = QStringList{"Line 2 of /w/.env opens a quote that is never closed and was skipped."};

        const QStringList notices = startup_notices(dotenv, preferences);

        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices.first(), dotenv.problems.first());
        QVERIFY2(notices.last().contains(preferences.set_aside_path()), qPrintable(notices.last()));
        QVERIFY(!preferences.set_aside_path().isEmpty());
    }

    void nothing_to_tell_when_all_was_read()
    {
        test::TempTree tree;
        const Preferences preferences(tree.make_file("p.json", "{}"));
        QCOMPARE(startup_notices(cloud::DotenvMerge{tree.path(".env"), {}}, preferences), QStringList());
    }

    void shows_the_notices_in_the_status_line_once()
    {
        test::TestWindow window;
        QVERIFY(window.settle());
        const QString before = window->status_label->text();

        show_startup_notices(*window, {});
        QCOMPARE(window->status_label->text(), before);

        show_startup_notices(*window, {"First.", "Second."});
        QCOMPARE(window->status_label->text(), QStringLiteral("First. Second."));
        QCOMPARE(window->status_label->toolTip().contains("Second."), true);
        // Held like any warning, so the panes' listings do not replace it.
        QCOMPARE(window->status_label->kind(), ui::StatusKind::warning);
    }
};

CVN_TEST_MAIN(TestStartupNotices)
#include "tst_startup_notices.moc"
