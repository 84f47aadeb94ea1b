// The .env file: how its lines read, where it is looked for, and that it never
// replaces a variable that is already set nor shows what it holds.
#include "cvn/cloud/dotenv.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QCoreApplication>

using cvn::cloud::DotenvEntry;
using Entries = QList<DotenvEntry>;

// Text in .env form is parsed, and files holding it are merged into the environment of the test
// process. parse_dotenv turns text into entries and the numbers of bad lines. merge_dotenv picks a
// file from a list of folders, sets the variables that are not yet set, and reports which file it
// used and what it skipped. The merging tests share the process environment and the working
// folder, so init resets both.
Q_DECLARE_METATYPE(Entries)

class TestDotenv : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest calls this before each test and before each data row. A variable left by an earlier
    // merge would count as already set and block the next one, and some tests move the working
    // folder into their own tree.
    void init()
    {
        for (const char* name : {"CVN_DOTENV_A", "CVN_DOTENV_B", "CVN_DOTENV_EMPTY", "B2_APP_KEY"})
            qunsetenv(name);
        QDir::setCurrent(cvn::test::sandbox_root());
    }

    void parses_lines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Entries>("entries");
        // Line numbers count from 1.
        QTest::addColumn<QList<int>>("bad_lines");

        QTest::newRow("plain") << "A=1\nB=two words" << Entries{{"A", "1"}, {"B", "two words"}} << QList<int>{};
        QTest::newRow("blanks around the sign") << "  A =  1  " << Entries{{"A", "1"}} << QList<int>{};
        // The word is a prefix only when a blank follows it. In the next row it is followed by the
        // equals sign and is an ordinary key.
        QTest::newRow("export prefix") << "export A=1\nexport\tB=2" << Entries{{"A", "1"}, {"B", "2"}}
                                       << QList<int>{};
        QTest::newRow("a key named export") << "export=1" << Entries{{"export", "1"}} << QList<int>{};
        QTest::newRow("comment lines and blank lines") << "# A=1\n\n   # B=2\nC=3" << Entries{{"C", "3"}}
                                                       << QList<int>{};
        // A number sign opens a comment only after a blank, so x#y keeps its sign.
        QTest::newRow("comment after an unquoted value") << "A=1 # one\nB=x#y" << Entries{{"A", "1"}, {"B", "x#y"}}
                                                         << QList<int>{};
        QTest::newRow("empty value") << "A=\nB=''" << Entries{{"A", ""}, {"B", ""}} << QList<int>{};
        // The parser receives a backslash and an n here, and single quotes leave them as two
        // characters. The $B isn't expanded either.
        QTest::newRow("single quotes are literal")
            << "A='x # not a comment \\n $B'" << Entries{{"A", "x # not a comment \\n $B"}} << QList<int>{};
        QTest::newRow("single quotes unescape quote and backslash")
            << "A='it\\'s a \\\\ b'" << Entries{{"A", "it's a \\ b"}} << QList<int>{};
        // Known escapes are decoded, while the unknown \x keeps its backslash.
        QTest::newRow("double quotes decode escapes")
            << "A=\"line\\none\\t\\\"q\\\" \\\\ \\x\"" << Entries{{"A", "line\none\t\"q\" \\ \\x"}} << QList<int>{};
        QTest::newRow("comment after a quoted value") << "A=\"v\" # c" << Entries{{"A", "v"}} << QList<int>{};
        QTest::newRow("quoted value over two lines")
            << "A=\"one\ntwo\"\nB=3" << Entries{{"A", "one\ntwo"}, {"B", "3"}} << QList<int>{};
        // Only the first equals sign separates key and value, so values that end in padding such
        // as == survive.
        QTest::newRow("equals sign inside the value") << "A=k=v==" << Entries{{"A", "k=v=="}} << QList<int>{};
        QTest::newRow("quoted key") << "'A B'=1" << Entries{{"A B", "1"}} << QList<int>{};
        QTest::newRow("windows line ends and byte-order mark")
            << QString(QChar(0xFEFF)) + "A=1\r\nB=\"2\"\r\n" << Entries{{"A", "1"}, {"B", "2"}} << QList<int>{};
        // A lone key yields neither an entry nor a bad line, unlike the key with a space in it
        // further down, which is reported.
        QTest::newRow("key without a value is skipped quietly") << "A\nB=2" << Entries{{"B", "2"}} << QList<int>{};
        // Quoted values may span lines, so a missing quote could swallow the rest of the file.
        // Parsing instead resumes on the line after the opening one, and B is still read.
        QTest::newRow("unterminated quote skips only its line")
            << "A=\"open\nB=2" << Entries{{"B", "2"}} << QList<int>{1};
        QTest::newRow("text after a closing quote") << "A='x' y\nB=2" << Entries{{"B", "2"}} << QList<int>{1};
        QTest::newRow("no key") << "=1\nB=2\n  = 3" << Entries{{"B", "2"}} << QList<int>{1, 3};
        QTest::newRow("space inside an unquoted key") << "A B=1" << Entries{} << QList<int>{1};
        QTest::newRow("line numbers count lines of quoted values")
            << "A=\"x\ny\"\n=bad" << Entries{{"A", "x\ny"}} << QList<int>{3};
    }

    void parses_lines()
    {
        QFETCH(QString, text);
        QFETCH(Entries, entries);
        QFETCH(QList<int>, bad_lines);
        const cvn::cloud::DotenvContent content = cvn::cloud::parse_dotenv(text);
        QCOMPARE(content.entries, entries);
        QCOMPARE(content.bad_lines, bad_lines);
    }

    void merges_without_replacing_set_variables()
    {
        cvn::test::TempTree tree;
        tree.make_file(".env", "CVN_DOTENV_A=from-file\nCVN_DOTENV_B=from-file\nCVN_DOTENV_EMPTY=from-file\n"
                               "CVN_DOTENV_B=later-line\n");
        qputenv("CVN_DOTENV_A", "from-environment");
        // Set but empty still counts as set, so the file must not fill it in.
        qputenv("CVN_DOTENV_EMPTY", "");

        const cvn::cloud::DotenvMerge merge = cvn::cloud::merge_dotenv({tree.path()});

        QCOMPARE(merge.file, tree.path(".env"));
        QVERIFY2(merge.problems.isEmpty(), qPrintable(merge.problems.join('\n')));
        QCOMPARE(qEnvironmentVariable("CVN_DOTENV_A"), QStringLiteral("from-environment"));
        // Checked separately, because reading an unset variable also gives an empty string.
        QVERIFY(qEnvironmentVariableIsSet("CVN_DOTENV_EMPTY"));
        QCOMPARE(qEnvironmentVariable("CVN_DOTENV_EMPTY"), QString());
        // The file names this key twice and the later line wins. The rule against replacing set
        // variables must therefore not apply between lines of the same file.
        QCOMPARE(qEnvironmentVariable("CVN_DOTENV_B"), QStringLiteral("later-line"));
    }

    void takes_the_first_folder_that_holds_a_file()
    {
        cvn::test::TempTree tree;
        tree.make_folder("empty");
        tree.make_file("first/.env", "CVN_DOTENV_A=first");
        tree.make_file("second/.env", "CVN_DOTENV_A=second\nCVN_DOTENV_B=second");

        const auto merge = cvn::cloud::merge_dotenv({tree.path("empty"), tree.path("first"), tree.path("second")});

        QCOMPARE(merge.file, tree.path("first/.env"));
        QCOMPARE(qEnvironmentVariable("CVN_DOTENV_A"), QStringLiteral("first"));
        // Only the second file names this key. The search ends with the first file found, and
        // files are not combined.
        QVERIFY(!qEnvironmentVariableIsSet("CVN_DOTENV_B"));
    }

    void looks_in_the_working_folder_and_beside_the_program_only()
    {
        const QStringList folders = cvn::cloud::dotenv_folders();
        // The order matters because the first folder with a file wins: the working folder goes
        // before the program's. value() returns an empty string for a missing entry, so a short
        // list fails the comparison instead of stopping the program.
        QCOMPARE(folders.value(0), QDir::currentPath());
        QCOMPARE(QDir::cleanPath(folders.value(1)), QDir::cleanPath(QCoreApplication::applicationDirPath()));
        QCOMPARE(folders.size(), 2);
    }

    void finds_the_working_folders_file()
    {
        cvn::test::TempTree tree;
        tree.make_file("work/.env", "CVN_DOTENV_A=here");
        QVERIFY(QDir::setCurrent(tree.path("work")));

        const auto merge = cvn::cloud::merge_dotenv(cvn::cloud::dotenv_folders());

        QCOMPARE(merge.file, tree.path("work/.env"));
        QCOMPARE(qEnvironmentVariable("CVN_DOTENV_A"), QStringLiteral("here"));
    }

    void ignores_a_file_in_a_parent_of_the_working_folder()
    {
        cvn::test::TempTree tree;
        tree.make_file(".env", "CVN_DOTENV_A=planted");
        tree.make_file("a/.env", "CVN_DOTENV_A=planted");
        // Files lie one level and three levels above it in the tree, and neither may be picked up:
        // the search doesn't climb from the working folder.
        tree.make_folder("a/b/work");
        QVERIFY(QDir::setCurrent(tree.path("a/b/work")));

        const auto merge = cvn::cloud::merge_dotenv(cvn::cloud::dotenv_folders());

        QCOMPARE(merge.file, QString());
        QVERIFY(!qEnvironmentVariableIsSet("CVN_DOTENV_A"));
    }

    void problems_never_show_a_line()
    {
        const QByteArray secret = "s3cr3t-app-key-value";
        cvn::test::TempTree tree;
        // Two kinds of bad line carry the secret: an opening quote that is never closed, and a key
        // with no equals sign. The second uses single quotes, so it can't close the double quote
        // of the first.
        tree.make_file(".env", "B2_APP_KEY=\"" + secret + "\n" + "B2_APP_KEY '" + secret + "'\nCVN_DOTENV_A=1\n");

        const auto merge = cvn::cloud::merge_dotenv({tree.path()});

        QCOMPARE(merge.problems.size(), 2);
        QVERIFY2(merge.problems.first().contains(QStringLiteral("Line 1 of ") + tree.path(".env")),
                 qPrintable(merge.problems.first()));
        for (const QString& problem : merge.problems)
            QVERIFY2(!problem.contains(QString::fromLatin1(secret)), qPrintable(problem));
        // A skipped line must not set its variable even in part, while the good line after it is
        // still merged.
        QVERIFY(!qEnvironmentVariableIsSet("B2_APP_KEY"));
        QCOMPARE(qEnvironmentVariable("CVN_DOTENV_A"), QStringLiteral("1"));
    }

    void problems_tell_an_unclosed_quote_from_other_lines()
    {
        cvn::test::TempTree tree;
        tree.make_file(".env", "CVN_DOTENV_A=1\nB2_APP_KEY=\"open\nnot a binding\nCVN_DOTENV_B=2\n");

        const auto merge = cvn::cloud::merge_dotenv({tree.path()});

        const QString file = tree.path(".env");
        QCOMPARE(merge.problems,
                 QStringList({"Line 2 of " + file + " opens a quote that is never closed and was skipped.",
                              "Line 3 of " + file + " is not a KEY=VALUE line and was skipped."}));
        QVERIFY(!qEnvironmentVariableIsSet("B2_APP_KEY"));
        QCOMPARE(qEnvironmentVariable("CVN_DOTENV_B"), QStringLiteral("2"));
    }

    void a_file_over_64_kib_is_refused_unread_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("read");
        QTest::newRow("exactly 64 KiB") << 65536 << true;
        QTest::newRow("one byte more") << 65537 << false;
    }

    void a_file_over_64_kib_is_refused_unread()
    {
        QFETCH(int, size);
        QFETCH(bool, read);
        const QByteArray binding = "CVN_DOTENV_A=1\n";
        cvn::test::TempTree tree;
        // Pads the file to the exact size with one long comment, so the binding is its only
        // content. For 65536 bytes that is 15 bytes of binding and 65521 number signs.
        tree.make_file(".env", binding + QByteArray(size - binding.size(), '#'));

        const auto merge = cvn::cloud::merge_dotenv({tree.path()});

        // The binding comes first in the file, so it would show up here if an oversized file were
        // read even in part.
        QCOMPARE(qEnvironmentVariableIsSet("CVN_DOTENV_A"), read);
        const QStringList problems =
            read ? QStringList{} : QStringList{tree.path(".env") + " is larger than 64 KiB and was not read."};
        QCOMPARE(merge.problems, problems);
    }

    void a_file_that_is_not_utf8_text_is_refused_unread_data()
    {
        QTest::addColumn<QByteArray>("bad_line");
        // The literal is split because a hex escape takes every hex digit that follows, and the c
        // of the next word would be read as part of it.
        QTest::newRow("bytes that are not UTF-8") << QByteArray("CVN_DOTENV_B=se\xff\xfe" "cret\n");
        // The length is given because the text would otherwise end at the NUL: 15 bytes before it,
        // the NUL and 5 after it make 21.
        QTest::newRow("a NUL") << QByteArray("CVN_DOTENV_B=se\0cret\n", 21);
    }

    void a_file_that_is_not_utf8_text_is_refused_unread()
    {
        QFETCH(QByteArray, bad_line);
        cvn::test::TempTree tree;
        // The first line is valid, yet it must not be merged: one bad byte refuses the whole file,
        // not just its line.
        tree.make_file(".env", "CVN_DOTENV_A=1\n" + bad_line);

        const auto merge = cvn::cloud::merge_dotenv({tree.path()});

        QVERIFY(!qEnvironmentVariableIsSet("CVN_DOTENV_A"));
        QVERIFY(!qEnvironmentVariableIsSet("CVN_DOTENV_B"));
        QCOMPARE(merge.problems, QStringList{tree.path(".env") + " is not UTF-8 text and was not read."});
    }

    void a_folder_named_like_the_file_is_passed_over()
    {
        cvn::test::TempTree tree;
        // A folder called .env exists but can't be read as a file, so the search must go on to the
        // next folder rather than stop here.
        tree.make_folder("first/.env");
        tree.make_file("second/.env", "CVN_DOTENV_A=second");
        const auto merge = cvn::cloud::merge_dotenv({tree.path("first"), tree.path("second")});
        QCOMPARE(merge.file, tree.path("second/.env"));
    }
};

CVN_TEST_MAIN(TestDotenv)
#include "tst_dotenv.moc"
