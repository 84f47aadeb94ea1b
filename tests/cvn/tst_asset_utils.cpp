// Shipped files are found from the build tree the tests run in.
#include "cvn/asset_utils.h"
#include "support/fixtures/test_main.h"

#include <QFileInfo>

class TestAssetUtils : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void root_holds_the_assets_folder()
    {
        const QString root = cvn::asset_root();
        QVERIFY2(QFileInfo(root + "/assets").isDir(), qPrintable(root));
    }

    void parts_are_joined_in_order()
    {
        QCOMPARE(cvn::asset_path({"assets", "branding", "cvn-app.ico"}),
                 cvn::asset_root() + "/assets/branding/cvn-app.ico");
    }

    // The build copies Debian's Vera font beside the other assets.
    void studio_font_is_found()
    {
        const QString font = cvn::asset_path({"assets", "fonts", "Vera.ttf"});
        QVERIFY2(QFileInfo(font).isFile(), qPrintable(font));
    }
};

CVN_TEST_MAIN(TestAssetUtils)
#include "tst_asset_utils.moc"
