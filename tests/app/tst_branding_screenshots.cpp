// The artwork as a user sees it, on a virtual X display: each tool's welcome
// header in both themes and the splash, saved into the build tree's
// "screenshots" folder for a person to look at. The main window's pictures
// (tests/window/tst_window_screenshot.cpp) show the title bar and launchers.
#include "app/startup_splash.h"
#include "app/wayfold_app.h"
#include "cvn/ui/branding_artwork.h"
#include "cvn/ui/theme.h"
#include "cvn/ui/welcome_header.h"
#include "support/fixtures/screenshot.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/virtual_display.h"

#include <QFile>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

namespace {

struct Tool {
    const char* name;
    const char* kind;
    const char* subtitle;
};
const Tool TOOLS[] = {
    {"Shiftly", "convert", "Convert to PDF"},
    {"Pixory", "image", "Image Tools"},
    {"Folivo", "edit", "PDF Pages & Fill/Sign"},
    {"Bundra", "zip", "Archive Tools"},
    {"Tallyo", "calc", "Calculator, Dates, Time & Currency"},
};

QString shot_path(const QString& name)
{
    return cvn::test::screenshot_folder() + QLatin1Char('/') + name + QStringLiteral(".png");
}

QString header_shot(const Tool& tool, bool dark)
{
    return QStringLiteral("welcome_header_%1_%2").arg(QString::fromLatin1(tool.name).toLower(),
                                                       dark ? QStringLiteral("dark") : QStringLiteral("light"));
}

// Runs the calling test function again on a virtual display; true when this
// process is that run and should take the pictures. The parent checks that
// every one of `names` was saved.
bool on_virtual_display(const char* function, const QStringList& names)
{
    if (cvn::test::on_x_display()) {
        cvn::prepare_application(*qApp);
        return true;
    }
    for (const QString& name : names)
        QFile::remove(shot_path(name));
    const cvn::test::ChildRun run = cvn::test::run_under_virtual_display(QLatin1String(function));
    if (!run.ok) {
        QTest::qFail(qPrintable(run.output), __FILE__, __LINE__);
        return false;
    }
    for (const QString& name : names) {
        if (QImage(shot_path(name)).isNull())
            QTest::qFail(qPrintable(name + QStringLiteral(" is missing")), __FILE__, __LINE__);
    }
    return false;
}

// The header on a card in the tool's colours, roughly as the welcome page
// frames it (whose style rules are not this test's subject).
QWidget* welcome_card(const Tool& tool, bool dark)
{
    const cvn::ui::StudioPalette palette = cvn::ui::studio_palette(QLatin1String(tool.kind));
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("Card"));
    card->setStyleSheet(QStringLiteral("#Card { background: %1; }"
                                       "QLabel { color: %2; background: transparent; }"
                                       "#WelcomeDivider { color: %3; }")
                            .arg(dark ? palette.section_dark : palette.section_light,
                                 dark ? palette.light : palette.deep, palette.accent));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 18, 24, 18);
    QWidget* header = cvn::ui::build_tool_welcome_header(QLatin1String(tool.name), QLatin1String(tool.subtitle), dark);
    QLabel* title = header->findChild<QLabel*>(QStringLiteral("WelcomeTitle"));
    QFont font = title->font();
    font.setPointSize(15);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(header);
    card->setFixedWidth(620);
    return card;
}

}  // namespace

class TestBrandingScreenshots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void welcome_headers_in_both_themes()
    {
        QStringList names;
        for (const Tool& tool : TOOLS)
            names << header_shot(tool, false) << header_shot(tool, true);
        if (!on_virtual_display("welcome_headers_in_both_themes", names))
            return;
        for (const Tool& tool : TOOLS) {
            for (bool dark : {false, true}) {
                std::unique_ptr<QWidget> card(welcome_card(tool, dark));
                const QImage shot = cvn::test::save_screenshot(*card, header_shot(tool, dark));
                QVERIFY2(!shot.isNull(), qPrintable(header_shot(tool, dark)));
                // The artwork is there, not the texts that stand in for it.
                QVERIFY(card->findChild<QLabel*>(QStringLiteral("WelcomeToolIcon")));
                QVERIFY(!card->findChild<QLabel*>(QStringLiteral("WelcomeBrand"))->pixmap().isNull());
            }
        }
    }

    void splash_with_the_artwork()
    {
        if (!on_virtual_display("splash_with_the_artwork", {QStringLiteral("startup_splash")}))
            return;
        const cvn::SplashArtwork artwork = cvn::splash_artwork(cvn::ui::shared_branding());
        QVERIFY(!artwork.logo.isNull());
        QVERIFY(!artwork.wordmark.isNull());
        const std::unique_ptr<cvn::StartupSplash> splash = cvn::create_startup_splash(artwork);
        const QImage shot = cvn::test::save_screenshot(*splash, QStringLiteral("startup_splash"));
        QCOMPARE(shot.size(), QSize(cvn::StartupSplash::WIDTH, cvn::StartupSplash::HEIGHT));
    }
};

CVN_TEST_MAIN(TestBrandingScreenshots)
#include "tst_branding_screenshots.moc"
