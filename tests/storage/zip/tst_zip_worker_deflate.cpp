// The ZIP writer's members deflated on several threads and joined in order:
// the same members, bytes, modes and times as one thread writes, progress in
// archive order, and a stop that leaves no archive and no batch behind. A
// large member is deflated in chunks as it is written: other programs and
// our own extraction read it back whole, past 4 GiB too, and a stop in its
// middle leaves nothing.
#include "storage/zip/archive_extraction.h"
#include "storage/zip/zip_verification.h"
#include "storage/zip/zip_writer.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/zip_fixtures.h"
#include "support/fixtures/zip_runs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <zip.h>

#include <sys/stat.h>
#include <utime.h>

#include <atomic>

using cvn::CHUNKED_DEFLATE_FROM;
using cvn::DEFLATE_CHUNK_BYTES;
using cvn::DeflateThreads;
using cvn::OperationContext;
using cvn::ZipMember;
using cvn::ZipWriter;
using cvn::test::TempTree;

namespace {

// The defaulted comparison covers bytes, mode and time, so one QCOMPARE of two maps checks all of
// them for each member name.
struct StoredMember {
    QByteArray data;
    unsigned mode = 0;
    time_t modified = 0;
    friend bool operator==(const StoredMember&, const StoredMember&) = default;
};

// Reads a whole archive back through libzip, keyed by member name. An archive that can't be opened
// gives an empty map, so callers also check single members by value.
QMap<QString, StoredMember> stored_members(const QString& path)
{
    QMap<QString, StoredMember> members;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return members;
    for (zip_int64_t index = 0; index < zip_get_num_entries(archive, 0); ++index) {
        zip_stat_t status;
        zip_stat_index(archive, zip_uint64_t(index), 0, &status);
        StoredMember member;
        member.modified = status.mtime;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive, zip_uint64_t(index), 0, &system, &attributes);
        // The upper 16 bits of the external attributes hold the Unix mode. The mask drops the file
        // type: 0100640 becomes 0640.
        member.mode = (attributes >> 16) & 07777;
        member.data.resize(qsizetype(status.size));
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(index), 0);
        // Empty files and folders have no bytes to fetch and keep an empty array.
        if (status.size > 0)
            zip_fread(file, member.data.data(), status.size);
        zip_fclose(file);
        // The name belongs to the open archive, so it is copied into a QString before zip_discard
        // frees it.
        members.insert(QString::fromUtf8(status.name), member);
    }
    // Closes the archive without writing anything back, which suits a read-only look.
    zip_discard(archive);
    return members;
}

// Files of several kinds, a folder among them, each with its own mode and time.
QList<ZipMember> sample_members(TempTree& tree)
{
    QList<ZipMember> members;
    QByteArray noise(3 << 20, Qt::Uninitialized);
    // A fixed seed gives the same noise in each run. Random bytes hardly shrink under deflate,
    // unlike the repeated text beside them.
    QRandomGenerator generator(7);
    for (char& byte : noise)
        byte = char(generator.bounded(256));
    // An empty file, 650,000 bytes of repeated text, 3 MiB of noise, a name outside ASCII and two
    // files in a subfolder. Their sizes differ widely, so members finish deflating at different
    // times and the joining order is put to the test.
    const QList<std::pair<QString, QByteArray>> files{
        {"F/empty.txt", {}},
        {"F/text.txt", QByteArray("line of text\n").repeated(50000)},
        {"F/noise.bin", noise},
        {"F/Straße.txt", "strasse"},
        {"F/sub/one.txt", "one"},
        {"F/sub/two.txt", QByteArray("two ").repeated(1000)},
    };
    int step = 0;
    for (const auto& [name, data] : files) {
        const QString path = tree.make_file(name, data);
        // Modes alternate: even steps get 0755, odd ones 0640. F/text.txt is step 1 and
        // F/sub/two.txt step 5, so both have 0640.
        const mode_t mode = step % 2 ? 0640 : 0755;
        ::chmod(QFile::encodeName(path).constData(), mode);
        // Times lie one day apart, so a mix-up between members shows. All are even numbers of
        // seconds and survive a two-second time field.
        const time_t when = 1500000000 + step * 86400;
        // The file on disk gets the same mode and time as the member below, so the two sources of
        // these values agree.
        const struct utimbuf times{when, when};
        ::utime(QFile::encodeName(path).constData(), &times);
        ZipMember member;
        member.name = name;
        member.local_path = path;
        member.size = data.size();
        member.mode = mode;
        member.modified = when;
        members.append(member);
        // The comparison sees the step before it is raised, so the folder follows the third file,
        // F/noise.bin. It takes index 3 and moves F/Straße.txt to 4, which puts an entry without a
        // local file in the middle of the order.
        if (step++ == 2) {
            ZipMember folder;
            folder.name = "F/folder/";
            folder.is_folder = true;
            folder.modified = when;
            members.append(folder);
        }
    }
    return members;
}

// A member's bytes as they are stored, still deflated.
QByteArray stored_bytes(const QString& archive_path, const QString& name)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(archive_path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return {};
    QByteArray bytes;
    zip_stat_t status;
    // ZIP_FL_COMPRESSED makes libzip hand out the raw deflate stream rather than the unpacked
    // data, so the length to read is comp_size.
    zip_file_t* file = zip_fopen(archive, name.toUtf8().constData(), ZIP_FL_COMPRESSED);
    if (file && zip_stat(archive, name.toUtf8().constData(), 0, &status) == 0) {
        bytes.resize(qsizetype(status.comp_size));
        // A short read gives up the whole result. Each failure here ends in an empty array, in
        // which chunk_joints counts nothing.
        if (zip_fread(file, bytes.data(), status.comp_size) != zip_int64_t(status.comp_size))
            bytes.clear();
    }
    if (file)
        zip_fclose(file);
    zip_discard(archive);
    return bytes;
}

// Where chunks join: each but the last ends on an empty stored block.
qsizetype chunk_joints(const QByteArray& deflated) { return deflated.count(QByteArrayView("\0\0\xff\xff", 4)); }

// Builds a block of at least 1 MiB from seeded numbers and words, then repeats it. Deflate looks
// back only 32 KiB, so it can't use the repeats, and the output grows steadily with the input.
QByteArray repeated_text(qint64 size)
{
    QRandomGenerator generator(5);
    QByteArray block;
    while (block.size() < (1 << 20))
        block += QByteArray::number(generator.bounded(100000)) + (generator.bounded(7) ? " words, " : ".\n");
    // The division rounds down, so one more copy is added before the cut: a size of 1.5 blocks
    // gives two copies, trimmed to 1.5.
    return block.repeated(int(size / block.size()) + 1).left(size);
}

QByteArray noise_of(qint64 size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator(9).fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    return data;
}

// True only if the program ran to its end within five minutes, did not crash and returned 0. A
// program that can't be started makes waitForFinished return false.
bool run_tool(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    return tool.waitForFinished(300000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// The size is read from disk here, so the file must be fully written before the call. Mode and
// time keep their defaults.
ZipMember file_member(const QString& name, const QString& path)
{
    ZipMember member;
    member.name = name;
    member.local_path = path;
    member.size = QFileInfo(path).size();
    return member;
}

// Adds all members, then lets finish() do the writing. Each progress call becomes index plus name,
// such as "0F/a.txt", so the result shows both the order and the numbering.
QStringList write_archive(const QString& path, const QList<ZipMember>& members, const DeflateThreads& threads,
                          const OperationContext& context = {})
{
    ZipWriter writer(path);
    for (const ZipMember& member : members)
        writer.add(member);
    QStringList told;
    writer.finish([&](int index, const ZipMember& member) { told.append(QString::number(index) + member.name); },
                  context, threads);
    return told;
}

}  // namespace

// Tests here write an archive through ZipWriter and read it back by several routes: libzip
// directly, the unzip program and our own verification or extraction. The work folder handed to
// DeflateThreads starts empty, and the tests that list it afterwards expect it empty again,
// whether finish() returned or threw.
class TestZipWorkerDeflate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void threads_write_what_one_thread_writes()
    {
        TempTree tree;
        const QList<ZipMember> members = sample_members(tree);
        const QString work = tree.make_folder("work");
        DeflateThreads threads{work, 4, 1};

        const QStringList told = write_archive(tree.path("threads.zip"), members, threads);
        // Default DeflateThreads give the reference archive. The two files are compared member by
        // member, not as whole files, since the deflated bytes may differ.
        write_archive(tree.path("one.zip"), members, {});

        QStringList expected;
        for (int index = 0; index < members.size(); ++index)
            expected.append(QString::number(index) + members[index].name);
        QCOMPARE(told, expected);
        QCOMPARE(cvn::test::zip_member_names(tree.path("threads.zip")),
                 cvn::test::zip_member_names(tree.path("one.zip")));
        const auto written = stored_members(tree.path("threads.zip"));
        QCOMPARE(written, stored_members(tree.path("one.zip")));
        QCOMPARE(written.value("F/sub/two.txt").mode, 0640u);
        QCOMPARE(written.value("F/text.txt").modified, time_t(1500000000 + 86400));
        QCOMPARE(written.value("F/noise.bin").data.size(), 3 << 20);
        QFile joined(tree.path("threads.zip"));
        QVERIFY(joined.open(QIODevice::ReadOnly));
        const auto flags = cvn::test::utf8_flags(joined.readAll());
        QCOMPARE(flags.value("F/Straße.txt"), true);
        // Only names outside ASCII need the UTF-8 flag. The default of true makes a missing
        // F/text.txt entry fail rather than pass as unflagged.
        QCOMPARE(flags.value("F/text.txt", true), false);
        cvn::verify_archive(tree.path("threads.zip"), {});
        QProcess unzip;
        // A reader independent of our code and libzip: -t unpacks each member in memory and
        // compares its CRC.
        unzip.start("unzip", {"-tq", tree.path("threads.zip")});
        QVERIFY(unzip.waitForFinished(30000));
        QCOMPARE(unzip.exitCode(), 0);
        QCOMPARE(QDir(work).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
    }

    void a_stop_leaves_no_archive_and_no_batch()
    {
        TempTree tree;
        const QList<ZipMember> members = sample_members(tree);
        const QString work = tree.make_folder("work");
        std::atomic_bool stop{false};
        OperationContext context = OperationContext::watching(stop);
        ZipWriter writer(tree.path("stopped.zip"));
        for (const ZipMember& member : members)
            writer.add(member);

        // The callback leaves the flag down for member 0 and raises it from member 1 on, so the
        // stop falls while later members are still to be joined. finish() must then throw
        // CancelledError rather than return.
        QVERIFY_THROWS_EXCEPTION(cvn::CancelledError,
                                 writer.finish([&](int index, const ZipMember&) { stop = index >= 1; }, context,
                                               DeflateThreads{work, 4, 1}));

        QVERIFY(!tree.exists("stopped.zip"));
        QCOMPARE(QDir(work).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
    }

    void large_members_are_deflated_in_chunks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("in_chunks");
        // The threshold itself already counts as large: one byte less must give a single stream,
        // the exact size a chunked one.
        QTest::newRow("just below the threshold") << "text" << CHUNKED_DEFLATE_FROM - 1 << false;
        QTest::newRow("at the threshold") << "text" << CHUNKED_DEFLATE_FROM << true;
        // Half a chunk and one byte more leaves a last chunk that isn't full.
        QTest::newRow("above, a short last chunk") << "text" << CHUNKED_DEFLATE_FROM + DEFLATE_CHUNK_BYTES / 2 + 1
                                                   << true;
        // Zeros shrink to almost nothing, so chunks come out tiny; the noise row is the opposite,
        // with output about as long as its input.
        QTest::newRow("zeros, next to nothing deflated") << "zeros" << CHUNKED_DEFLATE_FROM * 3 / 2 << true;
        QTest::newRow("noise, nothing to gain") << "noise" << CHUNKED_DEFLATE_FROM + 3 << true;
    }

    void large_members_are_deflated_in_chunks()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, size);
        QFETCH(bool, in_chunks);
        TempTree tree;
        const QString large = tree.path("large.bin");
        if (kind == "zeros")
            cvn::test::write_sparse_file(large, size, {});
        else
            cvn::test::write_bytes(large, kind == "text" ? repeated_text(size) : noise_of(size));
        // Small members stand on both sides of the large one, so a wrong length or offset in the
        // chunked member would show in F/z.txt.
        const QList<ZipMember> members{file_member("F/a.txt", tree.make_file("a.txt", "first")),
                                       file_member("F/large.bin", large),
                                       file_member("F/z.txt", tree.make_file("z.txt", QByteArray("last ").repeated(9)))};
        const QString work = tree.make_folder("work");

        const QStringList told = write_archive(tree.path("out.zip"), members, DeflateThreads{work, 4, 1});

        QCOMPARE(told, (QStringList{"0F/a.txt", "1F/large.bin", "2F/z.txt"}));
        // Rounds up: 2.5 chunks of data count as 3, which have at least 2 joints.
        const qsizetype chunks = qsizetype((size + DEFLATE_CHUNK_BYTES - 1) / DEFLATE_CHUNK_BYTES);
        const qsizetype joints = chunk_joints(stored_bytes(tree.path("out.zip"), "F/large.bin"));
        // At least, not exactly, because the four bytes of a joint may also turn up by chance
        // inside deflated data. Below the threshold none may appear.
        QVERIFY2(in_chunks ? joints >= chunks - 1 : joints == 0, qPrintable(QString::number(joints)));
        QVERIFY(run_tool("unzip", {"-tq", tree.path("out.zip")}));
        const QString out = tree.make_folder("out");
        cvn::extract_archive(tree.path("out.zip"), out, {}, {});
        QVERIFY(tree.read("out/F/large.bin") == tree.read("large.bin"));
        QCOMPARE(tree.read("out/F/a.txt"), QByteArray("first"));
        QCOMPARE(tree.read("out/F/z.txt"), QByteArray("last ").repeated(9));
        QCOMPARE(QDir(work).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
    }

    void a_stop_inside_a_large_member_leaves_no_archive()
    {
        TempTree tree;
        const QString large = tree.path("large.bin");
        cvn::test::write_bytes(large, repeated_text(CHUNKED_DEFLATE_FROM * 3 / 2));
        const QString work = tree.make_folder("work");
        // Stopped once libzip's file beside the archive holds part of the member.
        std::atomic_bool stopped{false};
        OperationContext context;
        // Asked again and again while the archive is written. Once the condition has been met it
        // stays met, so later calls skip the directory listing and keep answering true.
        context.cancelled = [&] {
            if (!stopped) {
                // libzip writes to a temporary file named after the archive with a dot and a
                // suffix, and renames it when done. The pattern asks for that second dot and so
                // doesn't match stopped.zip itself.
                const auto beside = QDir(tree.path()).entryInfoList({"stopped.zip.*"}, QDir::Files);
                stopped = !beside.isEmpty() && beside.first().size() > (1 << 20);
            }
            return stopped.load();
        };
        ZipWriter writer(tree.path("stopped.zip"));
        writer.add(file_member("F/large.bin", large));

        QVERIFY_THROWS_EXCEPTION(cvn::CancelledError, writer.finish({}, context, DeflateThreads{work, 4}));

        QVERIFY(stopped);
        // Without the second dot the pattern covers both the finished archive and libzip's
        // temporary file.
        QCOMPARE(QDir(tree.path()).entryList({"stopped.zip*"}, QDir::AllEntries), QStringList{});
        QCOMPARE(QDir(work).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
    }

    void a_member_past_4_gib_and_one_after_it_read_back()
    {
        TempTree tree;
        // 4,296,015,877 bytes, more than a 32-bit size field can hold, so the entry needs ZIP64
        // fields. Cut to 32 bits it would read 1,048,581. The qint64 casts keep the shifts from
        // overflowing an int.
        constexpr qint64 SIZE = (qint64(4) << 30) + (qint64(1) << 20) + 5;
        const QString large = tree.path("large.bin");
        cvn::test::write_sparse_file(large, SIZE, "tail");
        const QList<ZipMember> members{file_member("large.bin", large),
                                       file_member("after.txt", tree.make_file("after.txt", "after"))};
        const QString work = tree.make_folder("work");

        write_archive(tree.path("big.zip"), members, DeflateThreads{work, 4});

        cvn::verify_archive(tree.path("big.zip"), {});
        QVERIFY(run_tool("unzip", {"-tq", tree.path("big.zip")}));
        // With a short last chunk the rounded-down quotient equals the number of joints: 10.5
        // chunks of data make 11 chunks and 10 joints.
        QVERIFY(chunk_joints(stored_bytes(tree.path("big.zip"), "large.bin")) >= SIZE / DEFLATE_CHUNK_BYTES);
        int error = 0;
        zip_t* archive = zip_open(QFile::encodeName(tree.path("big.zip")).constData(), ZIP_RDONLY, &error);
        QVERIFY(archive);
        zip_stat_t status;
        QCOMPARE(zip_stat(archive, "large.bin", 0, &status), 0);
        // Checks the full 64-bit size that libzip takes from the directory, which a truncated
        // field would fail.
        QCOMPARE(qint64(status.size), SIZE);
        QByteArray after(5, '\0');
        // The member after the large one is read by name, which works only if its recorded offset
        // is right.
        zip_file_t* file = zip_fopen(archive, "after.txt", 0);
        QVERIFY(file);
        QCOMPARE(zip_fread(file, after.data(), 5), 5);
        zip_fclose(file);
        zip_discard(archive);
        QCOMPARE(after, QByteArray("after"));
    }
};

CVN_TEST_MAIN(TestZipWorkerDeflate)
#include "tst_zip_worker_deflate.moc"
