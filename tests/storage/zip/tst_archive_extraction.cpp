// Extraction of local archives: what lands where, what is refused before the
// first byte, and that nothing outside the destination is ever touched.
#include "storage/zip/archive_extraction.h"
#include "support/fixtures/file_modes.h"
#include "support/fixtures/malformed_archives.h"
#include "support/fixtures/part_files.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/user_error_text.h"
#include "support/fixtures/zip_fixtures.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <sys/stat.h>

using cvn::test::ExtractionScene;
using cvn::test::RawMember;
using cvn::test::ZipEntry;

namespace {

// One progress call as it was received; the defaulted comparison lets QCOMPARE check number, count
// and name together.
struct Step {
    int number;
    int count;
    QString name;
    bool operator==(const Step&) const = default;
};

// Extracts with progress recorded; the refusal's text, empty on success.
QString extract(const QString& archive, const QString& folder, std::vector<Step>* steps = nullptr,
                const cvn::platform::FreeSpace& free_space = cvn::platform::system_free_space)
{
    return cvn::test::user_error_text([&] {
        cvn::extract_archive(
            archive, folder,
            [steps](int number, int count, const QString& name) {
                // Most tests here ignore progress and pass no vector, hence the null test.
                if (steps)
                    steps->push_back({number, count, name});
            },
            {}, free_space);
    });
}

// lstat reads a link's own time instead of its target's. The result is in whole seconds, and -1
// stands for a path that cannot be read.
time_t modified_of(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mtime : -1;
}

// A marker instead of an empty array keeps a file that cannot be opened apart from one that is
// empty, which the check of empty.txt relies on.
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A tree of bytes, names and times: what two extractions must agree on.
QStringList tree_record(const QString& root)
{
    QStringList record;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString relative = QDir(root).relativeFilePath(path);
        // Folders are marked by a trailing slash and carry only their time. A file adds the first
        // 64 hex digits, which are its first 32 bytes, and its size: the 70000 zeros of zero.bin
        // become 64 zeros and "70000".
        record << (info.isDir() ? relative + "/ " + QString::number(modified_of(path))
                                : relative + " " + QString::number(modified_of(path)) + " "
                                      + QString::fromLatin1(read(path).toHex().left(64)) + " "
                                      + QString::number(info.size()));
    }
    // QDirIterator promises no order, so two equal trees could be listed differently without the
    // sort.
    record.sort();
    return record;
}

// The base is even, and so are the offsets whose times are checked (0, 2 and 100), so they also
// fit the two-second steps of ZIP's classic time field.
constexpr time_t JAN_2021 = 1609502400;  // 2021-01-01 12:00:00 UTC

}  // namespace

// QtTest pairs the slots by name: a slot ending in _data fills the table, and its partner runs
// once for each row and reads the columns with QFETCH. The column type and the fetched type must
// agree.
class TestArchiveExtraction : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void malformed_archives_are_refused_harmlessly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("kept");
        // The fixture carries the bytes, the exact error text and the files that may remain, so a
        // new malformed case is added there and becomes a row here.
        for (const cvn::test::MalformedArchive& archive : cvn::test::malformed_archives())
            QTest::newRow(qPrintable(archive.case_name)) << archive.bytes << archive.error << archive.kept;
    }

    void malformed_archives_are_refused_harmlessly()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QFETCH(QStringList, kept);
        ExtractionScene scene(bytes);
        // The whole text is compared, so an archive refused for another reason than the one
        // expected fails too.
        QCOMPARE(extract(scene.archive(), scene.destination()), error);
        QCOMPARE(scene.destination_files(), kept);
        // harm() returns a list of findings, and joining them puts each one into the failure
        // message.
        const QStringList harm = scene.harm();
        QVERIFY2(harm.isEmpty(), qPrintable(harm.join('\n')));
        // A member extracted before the refusal must be whole, not just present under its name.
        if (kept.contains("ok.txt"))
            QCOMPARE(read(scene.destination() + "/ok.txt"), QByteArray("fine"));
    }

    // Bytes, names in any script, modes less the umask, times, folders with
    // their own modes, progress after each member; a link member a plain file.
    void extracts_members_as_they_were()
    {
        cvn::test::TempTree tree;
        const QString archive = tree.path("a.zip");
        // The modes include the file type bits as Unix stores them: 040000 is a folder, 0100000 a
        // regular file and 0120000 a symbolic link. The folder bin gets no entry of its own and
        // has to be made for bin/run.sh.
        cvn::test::write_zip(archive, {
            {"docs/", {}, 040750, JAN_2021 + 100},
            {"docs/a.txt", "alpha", 0100640, JAN_2021},
            {"Straße.txt", "sharp s", 0100644, JAN_2021 + 1},
            {"日本語.txt", "nihongo", 0100644, JAN_2021 + 2},
            {"bin/run.sh", "#!/bin/sh\n", 0100777, JAN_2021 + 3},
            {"empty.txt", {}, 0100644, JAN_2021 + 4},
            {"link", "docs/a.txt", 0120777, JAN_2021 + 5},
            {"setuid", "s", 0104755, JAN_2021 + 6},
        });
        const QString to = tree.make_folder("out");
        std::vector<Step> steps;
        {
            // The expected modes depend on the umask, so it is fixed for the extraction: 0777 less
            // 022 gives the 0755 of bin/run.sh, while 0640 has no bit in 022 and stays.
            cvn::test::ScopedUmask umask(022);
            QCOMPARE(extract(archive, to, &steps), QString());
        }
        QCOMPARE(read(to + "/docs/a.txt"), QByteArray("alpha"));
        QCOMPARE(read(to + "/Straße.txt"), QByteArray("sharp s"));
        QCOMPARE(read(to + "/日本語.txt"), QByteArray("nihongo"));
        QCOMPARE(read(to + "/empty.txt"), QByteArray());
        // A link's content in a ZIP is its target path, so the plain file holds the text
        // "docs/a.txt". Its mode is 0644, which is 0666 less the umask, and not the 0777 of the
        // entry.
        QVERIFY(!QFileInfo(to + "/link").isSymLink());
        QCOMPARE(read(to + "/link"), QByteArray("docs/a.txt"));
        QCOMPARE(cvn::test::mode_of(to + "/link"), mode_t(0644));
        QCOMPARE(cvn::test::mode_of(to + "/docs/a.txt"), mode_t(0640));
        QCOMPARE(cvn::test::mode_of(to + "/bin/run.sh"), mode_t(0755));
        // The entry asks for 04755; the setuid bit must not come through.
        QCOMPARE(cvn::test::mode_of(to + "/setuid"), mode_t(0755));
        QCOMPARE(cvn::test::mode_of(to + "/docs"), mode_t(0750));
        // Creating a.txt inside docs moves the folder's own time, so this value survives only if a
        // folder's time is set after its members are written.
        QCOMPARE(modified_of(to + "/docs"), JAN_2021 + 100);
        QCOMPARE(modified_of(to + "/docs/a.txt"), JAN_2021);
        QCOMPARE(modified_of(to + "/日本語.txt"), JAN_2021 + 2);
        QCOMPARE(int(steps.size()), 8);
        // Numbers start at one, and the folder entry counts as a member like the files.
        QCOMPARE(steps.front(), (Step{1, 8, "docs/"}));
        QCOMPARE(steps[3], (Step{4, 8, "日本語.txt"}));
        QCOMPARE(steps.back(), (Step{8, 8, "setuid"}));
        // Eight entries make seven names at the top: a.txt lies inside docs, and bin appears
        // although it has no entry. Hidden names are listed too, so a leftover would raise the
        // count.
        QVERIFY(QDir(to).entryList(QDir::Hidden | QDir::System | QDir::AllEntries | QDir::NoDotAndDotDot).size() == 7);
    }

    void cp437_names_are_read_as_cp437()
    {
        // Byte 0x8e is Ä in CP437 and is not valid UTF-8 by itself. The escape ends at the dot,
        // which is no hex digit.
        ExtractionScene scene(cvn::test::raw_zip({{{.name = "\x8e.txt", .content = "umlaut"}}}));
        QCOMPARE(extract(scene.archive(), scene.destination()), QString());
        QCOMPARE(scene.destination_files(), QStringList{"Ä.txt"});
    }

    // Something already at a member's place is neither replaced nor followed.
    void entries_in_the_way_are_kept_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("a file at a file's place") << false;
        QTest::newRow("a link at a folder's place") << true;
    }

    void entries_in_the_way_are_kept()
    {
        QFETCH(bool, link);
        // The member bears the same name as the sentinel's keep.txt, so an extraction that
        // followed the link at sub would land on exactly that file.
        ExtractionScene scene(cvn::test::raw_zip({{{.name = "sub/keep.txt", .content = "new"}}}));
        if (link) {
            // The sentinel folder lies outside the destination, and the link makes it reachable
            // under the member's parent name.
            QVERIFY(QFile::link(scene.path("sentinel"), scene.destination() + "/sub"));
        } else {
            QDir().mkpath(scene.destination() + "/sub");
            cvn::test::write_bytes(scene.destination() + "/sub/keep.txt", "old");
        }
        // Both rows need a refusal, but its wording is left open here.
        QVERIFY(!extract(scene.archive(), scene.destination()).isEmpty());
        if (!link)
            QCOMPARE(read(scene.destination() + "/sub/keep.txt"), QByteArray("old"));
        QCOMPARE(read(scene.path("sentinel/keep.txt")), QByteArray("must stay as it is"));
        // The search starts at the scene's root, so a part file left beyond the destination is
        // found as well.
        QCOMPARE(cvn::test::part_files(scene.path({})), QStringList());
    }

    // 1 GiB of zeros deflates to about 1 MiB, within deflate's ceiling: only
    // the free space refuses it, before a byte is written.
    void free_space_is_tested_before_the_first_byte()
    {
        cvn::test::TempTree tree;
        constexpr qint64 GiB = qint64(1) << 30;
        // A sparse file takes hardly any disk space for its 1 GiB.
        cvn::test::write_sparse_file(tree.path("zeros.bin"), GiB, {});
        cvn::test::write_file_zip(tree.path("zeros.zip"), "zeros.bin", tree.path("zeros.bin"));
        const QString to = tree.make_folder("out");
        QString asked;
        const auto small_disk = [&asked](const QString& folder) {
            asked = folder;
            return qint64(100) * 1024 * 1024;
        };
        QCOMPARE(extract(tree.path("zeros.zip"), to, nullptr, small_disk),
                 QString("Not enough free space to extract this ZIP safely."));
        // The space that counts is that of the file system holding the destination.
        QCOMPARE(asked, to);
        QVERIFY(QDir(to).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }

    void free_space_keeps_the_reserve_data()
    {
        QTest::addColumn<qint64>("free");
        QTest::addColumn<bool>("fits");
        // The 1000 is the sum of the two members, 600 and 400 bytes, so a test of each member
        // alone would let the 999 row through.
        QTest::newRow("reserve and content fit exactly") << cvn::EXTRACTION_SPACE_RESERVE + 1000 << true;
        QTest::newRow("one byte short") << cvn::EXTRACTION_SPACE_RESERVE + 999 << false;
        // A negative value means the space could not be found out, and that must not block the
        // extraction.
        QTest::newRow("unknown free space") << qint64(-1) << true;
    }

    void free_space_keeps_the_reserve()
    {
        QFETCH(qint64, free);
        QFETCH(bool, fits);
        ExtractionScene scene(cvn::test::raw_zip({{{.name = "a.bin", .content = QByteArray(600, 'a')},
                                                  {.name = "b.bin", .content = QByteArray(400, 'b')}}}));
        const QString error = extract(scene.archive(), scene.destination(), nullptr, [free](const QString&) { return free; });
        QCOMPARE(error.isEmpty(), fits);
        // All or nothing: when the sum does not fit, even the member that would fit alone is not
        // written.
        QCOMPARE(scene.destination_files().size(), fits ? 2 : 0);
    }

    void seventy_thousand_members()
    {
        cvn::test::TempTree tree;
        // More than 65535, the largest count the classic end record can hold in its 16 bits, so
        // the archive needs the ZIP64 records.
        constexpr int MEMBERS = 70000;
        std::vector<ZipEntry> entries;
        entries.reserve(MEMBERS);
        // Integer division spreads the members over 70 folders of 1000: member 69999 goes to f69,
        // and f12 holds 12000 to 12999.
        for (int i = 0; i < MEMBERS; ++i)
            entries.push_back({QString("f%1/m%2.txt").arg(i / 1000).arg(i), QByteArray::number(i)});
        cvn::test::write_zip(tree.path("many.zip"), entries, cvn::test::Compression::store);
        const QString to = tree.make_folder("out");
        int last = 0;
        // The total must be the full 70000 in each call, and last ends as the number of the final
        // call.
        cvn::extract_archive(tree.path("many.zip"), to, [&last](int number, int count, const QString&) {
            QCOMPARE(count, MEMBERS);
            last = number;
        }, {});
        QCOMPARE(last, MEMBERS);
        QCOMPARE(read(to + "/f69/m69999.txt"), QByteArray("69999"));
        QCOMPARE(QDir(to + "/f12").entryList(QDir::Files).size(), 1000);
    }

    // A cancel between members keeps those in place; one inside a member's
    // copy leaves neither the member nor its part file.
    void cancel_stops_between_and_inside_members_data()
    {
        QTest::addColumn<int>("cancel_after_polls");
        QTest::addColumn<QStringList>("kept");
        // Poll 1 is the start, 2 comes before a.txt, 3 before its only chunk and 4 before
        // large.bin. With 3 polls allowed, the fourth cancels, when a.txt is complete and
        // large.bin has not begun.
        QTest::newRow("before the second member") << 3 << QStringList{"a.txt"};
        // Polls 5 and 6 let two chunks of large.bin through and the seventh cancels, with 512 KiB
        // of its 8 MiB copied.
        QTest::newRow("inside the large member") << 6 << QStringList{"a.txt"};
    }

    void cancel_stops_between_and_inside_members()
    {
        QFETCH(int, cancel_after_polls);
        QFETCH(QStringList, kept);
        // Polls: one at the start, one before each member and one before each
        // 256 KiB chunk of its copy.
        ExtractionScene scene(cvn::test::raw_zip({{{.name = "a.txt", .content = "a"},
                                                  {.name = "large.bin", .content = QByteArray(8 << 20, 'L'), .deflate = true}}}));
        int polls = 0;
        cvn::OperationContext context;
        // Counting before comparing makes poll cancel_after_polls + 1 the first to report a
        // cancel, and later polls keep reporting it.
        context.cancelled = [&polls, cancel_after_polls] { return ++polls > cancel_after_polls; };
        bool cancelled = false;
        try {
            cvn::extract_archive(scene.archive(), scene.destination(), {}, context);
        } catch (const cvn::OperationCancelled&) {
            cancelled = true;
        }
        QVERIFY(cancelled);
        QCOMPARE(scene.destination_files(), kept);
        QVERIFY2(scene.harm().isEmpty(), qPrintable(scene.harm().join('\n')));
    }

    // Info-ZIP's zip, run in a UTF-8 locale and in C: the same bytes, names
    // and times come out.
    void archives_of_zip_extract_to_the_same_tree_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("UTF-8 locale") << "C.UTF-8";
        QTest::newRow("C locale") << "C";
    }

    void archives_of_zip_extract_to_the_same_tree()
    {
        QFETCH(QString, locale);
        cvn::test::TempTree tree;
        tree.make_file("src/tree/Straße.txt", "strasse");
        tree.make_file("src/tree/日本語/テキスト.txt", "japanese");
        tree.make_file("src/tree/sub/deep/zero.bin", QByteArray(70000, '\0'));
        tree.make_file("src/tree/sub/odd:name?.txt", "windows forbids these");
        tree.make_file("src/tree/empty.txt");
        // An empty folder comes back only through an entry of its own.
        tree.make_folder("src/tree/vacant");
        QDirIterator it(tree.path("src/tree"), QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        time_t stamp = JAN_2021;
        QStringList paths;
        while (it.hasNext())
            paths << it.next();
        // Deepest first, so that setting a file's time does not move its folder's.
        std::sort(paths.begin(), paths.end(), std::greater<>());
        // Stamps lie an hour apart, so a time given to the wrong path shows up in the record. In
        // descending order a folder follows its content, because its path is a prefix of theirs.
        for (const QString& path : paths) {
            const struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
            // Nanoseconds are zero because an archive's times hold whole seconds at best.
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
            stamp += 3600;
        }
        QProcess zip;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // LC_ALL overrides LANG and the other LC_ variables. The rest of the environment is kept,
        // so that zip is still found through PATH.
        environment.insert("LC_ALL", locale);
        zip.setProcessEnvironment(environment);
        // Run from src with the relative argument "tree", zip stores names starting with "tree/",
        // which is why the result is compared below out/tree.
        zip.setWorkingDirectory(tree.path("src"));
        zip.start("zip", {"-r", "-q", tree.path("tree.zip"), "tree"});
        // This is also false when zip could not be started, so the test needs the program
        // installed.
        QVERIFY(zip.waitForFinished(30000));
        QCOMPARE(zip.exitCode(), 0);
        const QString to = tree.make_folder("out");
        QCOMPARE(extract(tree.path("tree.zip"), to), QString());
        QCOMPARE(tree_record(to + "/tree"), tree_record(tree.path("src/tree")));
    }
};

CVN_TEST_MAIN(TestArchiveExtraction)
#include "tst_archive_extraction.moc"
