// Descriptive type names come from the extension alone.
#include "cvn/platform/type_names.h"
#include "support/fixtures/test_main.h"

#include "support/fixtures/temp_tree.h"

#include <QDir>

class TestTypeNames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void known_extensions_have_a_name_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::newRow("pdf") << ".pdf";
        QTest::newRow("gzip") << ".gz";
        QTest::newRow("plain text") << ".txt";
    }

    void known_extensions_have_a_name()
    {
        QFETCH(QString, extension);
        const QString name = cvn::platform::shell_type_name(extension);
        QVERIFY2(!name.isEmpty(), qPrintable(extension));
        QCOMPARE(name, name.trimmed());
    }

    void unusable_extensions_have_none_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::newRow("empty") << "";
        QTest::newRow("unknown") << ".zq-not-a-type";
        QTest::newRow("256 characters") << "." + QString(255, 'p');
        QTest::newRow("NUL inside") << QString(".pd") + QChar(0) + "f";
    }

    void unusable_extensions_have_none()
    {
        QFETCH(QString, extension);
        QCOMPARE(cvn::platform::shell_type_name(extension), QString());
    }

    void the_longest_allowed_extension_is_still_asked()
    {
        // 255 characters ending like a known extension: the length limit must
        // not cut off a name the database would give.
        const QString extension = "." + QString(250, 'x') + ".pdf";
        QCOMPARE(extension.size(), 255);
        QVERIFY(!cvn::platform::shell_type_name(extension).isEmpty());
    }

    void real_files_are_never_consulted()
    {
        // A file in the working folder named as the made-up name would be,
        // holding PDF content under an unknown extension: content is not read.
        cvn::test::TempTree tree;
        const QString name = "file.zq-not-a-type";
        tree.make_file(name, "%PDF-1.7\n");
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(tree.path()));
        const QString found = cvn::platform::shell_type_name(".zq-not-a-type");
        QDir::setCurrent(previous);
        QCOMPARE(found, QString());
    }
};

CVN_TEST_MAIN(TestTypeNames)
#include "tst_type_names.moc"
