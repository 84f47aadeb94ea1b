// The shared colour data: the blend's rounding, the Studio palettes as tinted
// by each preset, and preset look-up with its ocean fallback.
#include "support/fixtures/test_main.h"

#include "cvn/ui/theme.h"

#include <stdexcept>

using cvn::ui::studio_palette;

// The tests compare exact colour strings, so a change in rounding, in the strength of a tint or in
// the case of a hex digit fails them.
class TestTheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void blend_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("blended");
        // 255 * 0.5 = 127.5 goes up to 128, which is 80 in hex. Cutting the fraction off would
        // give 7f.
        QTest::newRow("half way rounds 127.5 up") << "#000000" << "#ffffff" << 0.5 << "#808080";
        QTest::newRow("nothing of the second") << "#2563eb" << "#ffffff" << 0.0 << "#2563eb";
        QTest::newRow("all of the second") << "#2563eb" << "#ABCDEF" << 1.0 << "#abcdef";
        // With no second colour the first comes back as it was given, capitals included. A real
        // blend is written out anew in lower case, as the row above shows.
        QTest::newRow("no second colour keeps the first") << "#2563EB" << "" << 0.5 << "#2563EB";
        // Red is worked out as 132 * 0.78 + 22 * 0.22 = 107.8, rounded to 108 or 6c.
        QTest::newRow("pane hover border toward ocean") << "#84bdbb" << "#1687a7" << 0.22 << "#6cb1b7";
    }
    void blend()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(double, amount);
        QFETCH(QString, blended);
        QCOMPARE(cvn::ui::_mix(first, second, amount), blended);
    }

    void palettes_follow_the_preset_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("accent");
        QTest::addColumn<QString>("light");
        QTest::addColumn<QString>("workspace_light");
        QTest::addColumn<QString>("secondary_pressed_dark");
        QTest::newRow("ocean leaves convert as it is")
            << "convert" << "ocean" << "#2563eb" << "#60a5fa" << "#e7f0fc" << "#1e3a5f";
        QTest::newRow("a name that is no preset counts as ocean")
            << "calc" << "violet" << "#4f46e5" << "#818cf8" << "#eaeafa" << "#2d2f55";
        // The accent's blue moves from eb to da, 17 steps, while the red of workspace_light falls
        // from e7 to c6, 33 steps.
        QTest::newRow("forest tints convert, areas more than details")
            << "convert" << "forest" << "#2667da" << "#5aa1e7" << "#c6dddf" << "#20435e";
        QTest::newRow("sunset tints the edit placement border")
            << "edit" << "sunset" << "#279081" << "#43c8b2" << "#e3dbd4" << "#354c46";
    }
    void palettes_follow_the_preset()
    {
        QFETCH(QString, kind);
        QFETCH(QString, preset);
        const cvn::ui::StudioPalette palette = studio_palette(kind, preset);
        // QTEST compares with the current row's column of that name, so these four columns need no
        // QFETCH.
        QTEST(palette.accent, "accent");
        QTEST(palette.light, "light");
        QTEST(palette.workspace_light, "workspace_light");
        QTEST(palette.secondary_pressed_dark, "secondary_pressed_dark");
    }

    void every_launcher_kind_has_a_palette()
    {
        for (const cvn::ui::StudioKind& kind : cvn::ui::STUDIO_LAUNCHERS)
            QVERIFY2(!studio_palette(QLatin1String(kind.kind)).deep.isEmpty(), kind.kind);
        // An unknown kind throws, unlike an unknown preset, which falls back to ocean.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, studio_palette(QStringLiteral("paint")));
    }

    void presets_are_found_by_name_only()
    {
        // The names are compared as text through QLatin1String, because comparing the raw char
        // pointers would compare addresses. A capital letter is enough for the look-up to give
        // null.
        QCOMPARE(QLatin1String(cvn::ui::find_color_preset(QStringLiteral("sunset"))->border),
                 QLatin1String("#c75b49"));
        QVERIFY(!cvn::ui::find_color_preset(QStringLiteral("Sunset")));
        QCOMPARE(QLatin1String(cvn::ui::color_preset_or_ocean(QStringLiteral("")).name), QLatin1String("ocean"));
    }
};

CVN_TEST_MAIN(TestTheme)
#include "tst_theme.moc"
