// A Studio joining the theme: apply_studio_accent's properties and title
// shadow, the accent taken from the current preset, and the Studio font
// registered once, or nothing changed without its file.
#include "support/fixtures/test_main.h"

#include "cvn/ui/studio_accent.h"
#include "cvn/ui/studio_font.h"
#include "cvn/ui/tool_heading.h"

#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The macro is joined to the path by the compiler, so it must expand to a string literal, not to a
// variable.
const QString SHIPPED_FONT = QStringLiteral(CVN_BUILD_ASSET_ROOT "/assets/fonts/Vera.ttf");

// The application's preset property for one test, cleared again at its end.
struct PresetProperty {
    // The property sits on the application, which the tests of this program share, so it has to be
    // set before apply_studio_accent() is called and must not outlive the test.
    explicit PresetProperty(const QVariant& preset) { qApp->setProperty(cvn::ui::COLOR_PRESET_PROPERTY, preset); }
    // An invalid QVariant removes a dynamic property altogether. Being in a destructor, this also
    // runs when a failed QCOMPARE returns early from the test.
    ~PresetProperty() { qApp->setProperty(cvn::ui::COLOR_PRESET_PROPERTY, QVariant()); }
};

}  // namespace

class TestStudioAccent : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Checks what apply_studio_accent() leaves behind: plain dynamic properties on the panel, the
    // listed button and the bar, and a shadow effect on the heading's title. It relies on no
    // preset being set, so a test that sets one must clear it.
    void the_accent_marks_the_panel_and_its_widgets()
    {
        QWidget panel;
        auto* column = new QVBoxLayout(&panel);
        column->addWidget(cvn::ui::tool_heading(QStringLiteral("Pixory"), QStringLiteral("Image Tools")));
        auto* process = new QPushButton(QStringLiteral("Process"));
        auto* other = new QPushButton(QStringLiteral("Clear"));
        auto* bar = new QProgressBar;
        // The casts give the braced list one element type; a button pointer and a bar pointer side
        // by side would not compile.
        for (QWidget* widget : {static_cast<QWidget*>(process), static_cast<QWidget*>(other), static_cast<QWidget*>(bar)})
            column->addWidget(widget);
        cvn::ui::apply_studio_accent(&panel, QStringLiteral("image"), {process}, bar);

        QCOMPARE(panel.property("studioKind").toString(), QStringLiteral("image"));
        QCOMPARE(process->property("studioPrimary"), QVariant(true));
        // The button left out of the list gets no property at all, rather than a false one.
        QVERIFY(!other->property("studioPrimary").isValid());
        auto* title = panel.findChild<QLabel*>(QStringLiteral("StudioTitle"));
        QVERIFY(title);
        auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(title->graphicsEffect());
        QVERIFY(shadow);
        QCOMPARE(shadow->blurRadius(), 2.0);
        QCOMPARE(shadow->offset(), QPointF(0, 1));
        // An alpha of 85 out of 255 makes the black one third opaque.
        QCOMPARE(shadow->color(), QColor(0, 0, 0, 85));
        // No preset property yet: ocean, the image accent as stored.
        QCOMPARE(bar->property("studioAccent").toString(), QStringLiteral("#9333ea"));
    }

    void the_accent_follows_the_current_preset()
    {
        const PresetProperty forest(QStringLiteral("forest"));
        QWidget panel;
        // Declared after the panel, the bar is destroyed first and leaves its parent, so the panel
        // does not try to delete an object on the stack.
        QProgressBar bar(&panel);
        cvn::ui::apply_studio_accent(&panel, QStringLiteral("convert"), {}, &bar);
        QCOMPARE(bar.property("studioAccent").toString(), QStringLiteral("#2667da"));
    }

    void without_its_file_the_font_changes_nothing()
    {
        cvn::ui::StudioFont missing(QStringLiteral("/nonexistent/Vera.ttf"));
        QWidget panel;
        auto* square = new QPushButton(QStringLiteral("A&&B"), &panel);
        square->setProperty("studioSquare", true);
        square->resize(30, 40);
        const QString family = panel.font().family();
        cvn::ui::apply_studio_font(&panel, missing);
        // The second call shows that a failed registration is not tried again: the count below
        // stays at 1.
        cvn::ui::apply_studio_font(&panel, missing);
        QCOMPARE(panel.font().family(), family);
        QCOMPARE(square->width(), 30);
        QCOMPARE(square->minimumWidth(), 0);
        QCOMPARE(missing.registrations(), 1);
    }

    void with_its_file_the_font_is_registered_once_and_widens_square_buttons()
    {
        // Checked first, so that an absent asset is reported by its path and not as a puzzling
        // font mismatch.
        QVERIFY2(QFile::exists(SHIPPED_FONT), qPrintable(SHIPPED_FONT));
        cvn::ui::StudioFont shipped(SHIPPED_FONT);
        QWidget panel;
        QFont small = panel.font();
        // An unusual size, to show that the new font replaces the family and keeps the panel's
        // size.
        small.setPointSize(17);
        panel.setFont(small);
        auto* square = new QPushButton(QStringLiteral("A&&B"), &panel);
        square->setProperty("studioSquare", true);
        square->resize(10, 40);
        auto* wide = new QPushButton(QStringLiteral("Rotate\nLeft"), &panel);
        wide->setProperty("studioSquare", true);
        wide->resize(400, 40);
        // Given no size of its own, this one must end up at exactly its text's width plus 20,
        // whereas the 400 px button keeps its width.
        auto* unsized = new QPushButton(QStringLiteral("Rotate\nLeft"), &panel);
        unsized->setProperty("studioSquare", true);
        auto* plain = new QPushButton(QStringLiteral("A long plain caption"), &panel);
        plain->resize(10, 30);

        cvn::ui::apply_studio_font(&panel, shipped);
        cvn::ui::apply_studio_font(&panel, shipped);
        QCOMPARE(shipped.registrations(), 1);
        QCOMPARE(panel.font().family(), shipped.family());
        QCOMPARE(panel.font().pointSize(), 17);
        QVERIFY(!shipped.family().isEmpty());
        // On a button "&&" stands for one ampersand, so the text to measure is "A&B". It is
        // measured after the call because the button takes the new font from the panel.
        const int advance = QFontMetrics(square->font()).horizontalAdvance(QStringLiteral("A&B"));
        QVERIFY2(square->width() >= advance + 20, qPrintable(QString::number(square->width())));
        QCOMPARE(square->minimumWidth(), square->maximumWidth());
        QCOMPARE(wide->width(), 400);
        // The caption has two lines and the wider one decides: "Rotate", not "Left" and not both
        // together.
        QCOMPARE(unsized->width(), QFontMetrics(unsized->font()).horizontalAdvance(QStringLiteral("Rotate")) + 20);
        QCOMPARE(plain->width(), 10);
    }
};

CVN_TEST_MAIN(TestStudioAccent)
#include "tst_studio_accent.moc"
