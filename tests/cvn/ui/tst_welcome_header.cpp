// The welcome card's branded header: its parts in order, the texts that stand
// in for missing or broken artwork, and the shipped artwork in place.
#include "cvn/ui/welcome_header.h"
#include "support/fixtures/test_main.h"

#include <QBoxLayout>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QTemporaryDir>

#include <memory>

using cvn::ui::BrandingArtwork;

namespace {

// Gives null when the header has no such label, which the tests also use to check that the tool
// icon is absent.
QLabel* label(QWidget& header, const char* name)
{
    return header.findChild<QLabel*>(QLatin1String(name));
}

QString shipped_folder()
{
    // The macro has to be a string literal, since it is joined to the folder name at compile time.
    return QStringLiteral(CVN_BUILD_ASSET_ROOT "/assets/branding");
}

}  // namespace

// Each test builds the header from a folder of artwork and finds its parts by object name. Those
// names are therefore part of what is tested, and renaming one breaks these look-ups.
class TestWelcomeHeader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_parts_stand_in_order_with_their_names()
    {
        // Declared before the artwork and the header, so the folder is removed last, when nothing
        // can read from it any more.
        QTemporaryDir empty;
        BrandingArtwork artwork(BrandingArtwork::folder_reader(empty.path()));
        // The header comes back without a parent, so the test has to own it.
        const std::unique_ptr<QWidget> header(
            cvn::ui::build_tool_welcome_header("Pixory", "Image Tools", false, artwork));
        QCOMPARE(header->objectName(), QStringLiteral("WelcomeBrandingHeader"));
        QVERIFY(header->testAttribute(Qt::WA_StyledBackground));
        auto* layout = qobject_cast<QVBoxLayout*>(header->layout());
        QVERIFY(layout);
        QCOMPARE(layout->spacing(), 6);
        QCOMPARE(layout->contentsMargins(), QMargins());
        QStringList order;
        // widget() is null for a spacer or a nested layout, so this loop relies on each of the
        // four entries being a widget.
        for (int index = 0; index < layout->count(); ++index)
            order << layout->itemAt(index)->widget()->objectName();
        QCOMPARE(order, QStringList({"WelcomeCvnLogo", "WelcomeBrandingRow", "WelcomeBrand", "WelcomeToolRow"}));
        QCOMPARE(layout->itemAt(2)->alignment(), Qt::AlignHCenter);

        auto* by_row = header->findChild<QWidget*>("WelcomeBrandingRow");
        QCOMPARE(by_row->layout()->contentsMargins(), QMargins(70, 0, 70, 0));
        QCOMPARE(by_row->layout()->spacing(), 12);
        const QList<QFrame*> dividers = by_row->findChildren<QFrame*>("WelcomeDivider");
        QCOMPARE(dividers.size(), 2);
        QCOMPARE(dividers.first()->frameShape(), QFrame::HLine);
        QCOMPARE(label(*header, "WelcomeBy")->text(), QStringLiteral("By"));
        // The header was never shown, so the size is set on the label itself. It holds even though
        // this folder has no logo to fill it.
        QCOMPARE(label(*header, "WelcomeBrand")->size(), QSize(250, 155));
        QCOMPARE(header->findChild<QWidget*>("WelcomeToolRow")->layout()->spacing(), 9);
    }

    // No artwork, or artwork that cannot be read: texts in place of the logos
    // and a tool row without an icon.
    void texts_stand_in_for_missing_artwork_data()
    {
        QTest::addColumn<QByteArray>("broken");
        QTest::newRow("empty folder") << QByteArray();
        // The bytes begin with the PNG signature, so the file passes for a picture by its start
        // and fails only when it is decoded.
        QTest::newRow("files that are no pictures") << QByteArray("\x89PNG\r\n\x1a\n truncated");
    }

    void texts_stand_in_for_missing_artwork()
    {
        QFETCH(QByteArray, broken);
        QTemporaryDir folder;
        // An empty value stands for the empty folder, and no file is written. Otherwise all four
        // artwork names get the broken bytes, so no good picture is left to fall back on.
        if (!broken.isEmpty()) {
            for (const char* name : {cvn::ui::OFFICIAL_HALVORN_LOGO, cvn::ui::INTEGRATED_TOOLS_LOGO,
                                     cvn::ui::TOOL_ICON_SHEET, cvn::ui::TALLYO_ICON}) {
                QFile file(folder.filePath(QLatin1String(name)));
                QVERIFY(file.open(QIODevice::WriteOnly));
                // The file is closed, and its bytes written out, when it goes out of scope at the
                // end of each pass. That is before the artwork is created below.
                file.write(broken);
            }
        }
        BrandingArtwork artwork(BrandingArtwork::folder_reader(folder.path()));
        // Two tools in light and dark give four headers, all from the same artwork object, so a
        // failed load must leave it usable for the next header.
        for (const char* tool : {"Shiftly", "Tallyo"}) {
            for (bool dark : {false, true}) {
                const std::unique_ptr<QWidget> header(
                    cvn::ui::build_tool_welcome_header(tool, "Subtitle", dark, artwork));
                QLabel* tools = label(*header, "WelcomeCvnLogo");
                QCOMPARE(tools->text(), QStringLiteral("CVN Integrated Tools"));
                QCOMPARE(tools->accessibleName(), QStringLiteral("CVN Integrated Tools"));
                QVERIFY(tools->pixmap().isNull());
                QLabel* brand = label(*header, "WelcomeBrand");
                QCOMPARE(brand->text(), QStringLiteral("Halvorn"));
                QCOMPARE(brand->accessibleName(), QStringLiteral("Halvorn"));
                // The icon label must not exist at all. An empty one would still take up room and
                // spacing in the row.
                QVERIFY(!label(*header, "WelcomeToolIcon"));
                QCOMPARE(label(*header, "WelcomeTitle")->text(), tool + QStringLiteral("\nSubtitle"));
            }
        }
    }

    void tallyo_shows_its_icon_beside_its_name_and_subtitle()
    {
        BrandingArtwork artwork(BrandingArtwork::folder_reader(shipped_folder()));
        const std::unique_ptr<QWidget> header(
            cvn::ui::build_tool_welcome_header("Tallyo", "Calculator, Dates, Time & Currency", false, artwork));
        QLabel* icon = label(*header, "WelcomeToolIcon");
        QVERIFY(icon);
        // The longer side is 76 whatever the shape of the picture, which means it is scaled with
        // its proportions kept.
        QCOMPARE(std::max(icon->pixmap().width(), icon->pixmap().height()), 76);
        QLabel* title = label(*header, "WelcomeTitle");
        QCOMPARE(title->text().split('\n'), QStringList({"Tallyo", "Calculator, Dates, Time & Currency"}));
        // Plain text keeps Qt from guessing that a title is rich text and reading characters such
        // as & as markup.
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QCOMPARE(title->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
        // Positions are settled once the header has a size and is shown. The geometries compared
        // below are relative to each label's parent, so the check relies on the icon and the title
        // sharing one.
        header->resize(600, header->sizeHint().height());
        header->show();
        QVERIFY(QTest::qWaitForWindowExposed(header.get()));
        QVERIFY(icon->geometry().right() < title->geometry().left());

        QLabel* tools = label(*header, "WelcomeCvnLogo");
        QVERIFY(tools->text().isEmpty());
        QVERIFY(!tools->pixmap().isNull());
        QVERIFY(tools->pixmap().width() <= 285 && tools->pixmap().height() <= 135);
        // The accessible name stays when the picture replaces the text, because a screen reader
        // has nothing else to read.
        QCOMPARE(tools->accessibleName(), QStringLiteral("CVN Integrated Tools"));
        const QPixmap brand = label(*header, "WelcomeBrand")->pixmap();
        // A picture fitted into 230 by 143 with its shape kept reaches the limit on one side and
        // need not on the other. Centred in the 250 by 155 label, that box leaves 10 px at the
        // sides and 6 px above and below.
        QVERIFY(brand.width() == 230 || brand.height() == 143);
    }
};

CVN_TEST_MAIN(TestWelcomeHeader)
#include "tst_welcome_header.moc"
