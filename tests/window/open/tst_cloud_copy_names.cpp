// The local names of cloud copies: one folder per cloud file, and a name that
// never leaves it nor breaks the local file system's limits.
#include "window/open/cloud_copy_names.h"

#include "cvn/location_ids.h"
#include "support/fixtures/test_main.h"

#include <QDir>

using namespace cvn;

namespace {

const QString CLOUD = QStringLiteral("cloud");

// Builds the name expected when the display name can't be used: it hashes connection, "|" and
// path, the same text as the folder key, but keeps 8 hex digits, so the result is always 19
// characters long.
QString fallback(const QString& path)
{
    return QStringLiteral("cloud-file-") + sha256_hex_prefix(CLOUD + u'|' + path, 8);
}

}  // namespace

class TestCloudCopyNames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_folder_key_is_the_hash_of_connection_and_path()
    {
        const QString key = copy_folder_key(CLOUD, QStringLiteral("alpha/docs/report.pdf"));
        QCOMPARE(key, sha256_hex_prefix(QStringLiteral("cloud|alpha/docs/report.pdf"), 20));
        QCOMPARE(key.size(), 20);
        // Same name in other folders, other letter case, other connection: other folders.
        const QStringList others{copy_folder_key(CLOUD, QStringLiteral("alpha/a/report.pdf")),
                                 copy_folder_key(CLOUD, QStringLiteral("alpha/b/report.pdf")),
                                 copy_folder_key(CLOUD, QStringLiteral("alpha/Report.pdf")),
                                 copy_folder_key(CLOUD, QStringLiteral("alpha/report.pdf")),
                                 copy_folder_key(QStringLiteral("connection:x"), QStringLiteral("alpha/report.pdf"))};
        // A set drops equal keys, so the sizes match only when all five differ.
        QCOMPARE(QSet<QString>(others.begin(), others.end()).size(), others.size());
    }

    void names_are_made_safe_data()
    {
        QTest::addColumn<QString>("display_name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "report.pdf" << "report.pdf";
        QTest::newRow("device name") << "con.txt" << fallback("docs/con.txt");
        QTest::newRow("device name, upper case, no suffix") << "LPT4" << fallback("docs/LPT4");
        QTest::newRow("not a device") << "COM5.txt" << "COM5.txt";
        QTest::newRow("question mark and a trailing blank") << "report?.pdf " << "report_.pdf";
        QTest::newRow("every unsafe sign") << "a<b>c:d\"e|f?g*h.txt" << "a_b_c_d_e_f_g_h.txt";
        QTest::newRow("both separators") << "a/b\\c.txt" << "c.txt";
        // Trailing dots are dropped, which would leave an empty name here, so the hashed one is
        // expected.
        QTest::newRow("dots alone") << "..." << fallback("docs/...");
        QTest::newRow("parent step") << ".." << fallback("docs/..");
        QTest::newRow("trailing separator") << "folder/" << fallback("docs/folder/");
        QTest::newRow("tab") << "x\ty.txt" << "x_y.txt";
        // The literal is split because "\x01b" would take the b as another hex digit. The NUL is
        // added as a QChar because a char pointer is read only up to its first NUL.
        QTest::newRow("control and NUL") << QString("a\x01" "b") + QChar(0) + "c" << "a_b_c";
        QTest::newRow("climbing out") << "../../.bashrc" << ".bashrc";
        QTest::newRow("trailing dots and blanks") << "notes. . ." << "notes";
        // The slash in "</b>" counts as a separator, so "b>.txt" remains and its ">" becomes "_".
        QTest::newRow("markup: its closing tag holds a slash") << "<b>x</b>.txt" << "b_.txt";
    }

    void names_are_made_safe()
    {
        QFETCH(QString, display_name);
        QFETCH(QString, expected);
        const QString name = local_copy_name(display_name, CLOUD, QStringLiteral("docs/") + display_name);
        QCOMPARE(name, expected);
        // Joined to its folder, the name stays directly in it.
        const QString folder = QStringLiteral("/cache/Preview/key");
        // cleanPath resolves "..", and section drops the last part. A name of ".." would give
        // "/cache" here, and one with a slash in it a deeper folder, so both would fail.
        QCOMPARE(QDir::cleanPath(folder + u'/' + name).section(u'/', 0, -2), folder);
    }

    void long_names_fit_with_their_part_file_data()
    {
        QTest::addColumn<QString>("display_name");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("1,000 ASCII bytes") << QString(996, u'a') + ".pdf" << ".pdf";
        // Only 250 characters but 246 * 3 + 4 = 742 bytes, so a limit counted in characters would
        // let it through.
        QTest::newRow("250 three-byte characters") << QString(246, QChar(0x6587)) + ".txt" << ".txt";
        // Each character is four UTF-8 bytes and two UTF-16 units, so a cut by units could leave
        // half a surrogate pair.
        QTest::newRow("four-byte characters") << QString::fromUcs4(std::u32string(120, U'\U0001F600').c_str()) + ".png"
                                              << ".png";
        QTest::newRow("an overlong suffix is name") << "x." + QString(500, u'b') << "";
    }

    void long_names_fit_with_their_part_file()
    {
        QFETCH(QString, display_name);
        QFETCH(QString, suffix);
        const QString name = local_copy_name(display_name, CLOUD, display_name);
        const QByteArray bytes = name.toUtf8();
        QVERIFY(bytes.size() <= MAX_COPY_NAME_BYTES);
        // Whole characters are cut and the widest has four bytes, so at most three bytes of the
        // limit may stay unused.
        QVERIFY(bytes.size() > MAX_COPY_NAME_BYTES - 4);
        QVERIFY(bytes.size() + 38 <= 255);
        QVERIFY(name.endsWith(suffix));
        // Cut between characters: the bytes read back as the same text.
        QCOMPARE(QString::fromUtf8(bytes), name);
        QVERIFY(!name.contains(QChar::ReplacementCharacter));
        // Without its suffix the name must be an unchanged beginning of the display name:
        // shortening takes from the end of the stem and replaces nothing.
        QVERIFY(display_name.startsWith(name.chopped(suffix.size())));
    }
};

CVN_TEST_MAIN(TestCloudCopyNames)
#include "tst_cloud_copy_names.moc"
