// A file deflated in chunks on several threads: the chunks join into one
// deflate stream that inflates to the file, with the file's checksum and
// about the size one stream has; what is held ahead stays within the window;
// a file that shrank and a cancel stop the stream with their own errors.
#include "storage/zip/zip_chunked_deflate.h"

#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using cvn::ChunkedDeflate;
using cvn::OperationContext;
using cvn::test::TempTree;

namespace {

// libzip asks for its output this much at a time.
constexpr qint64 READ_BYTES = 8192;
// As a qint64 it makes the products in the rows qint64 too, the type the chunk_bytes column
// demands of each value.
constexpr qint64 KiB = 1024;

// Owns the descriptor that a ChunkedDeflate reads from. Each test declares it before the stream,
// so it is destroyed after it and the descriptor stays open as long as the stream exists. Copying
// is deleted because two owners would close the same descriptor twice.
class OpenFile {
public:
    explicit OpenFile(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
    }
    ~OpenFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Compressible data, the same on each run because the seed is fixed. About one separator in nine
// is a newline. The loop may overshoot by part of a word, and left() cuts to the exact size.
QByteArray text(qint64 size)
{
    static const QList<QByteArray> words{"folder", "member", "the", "of", "cloud", "pane", "and", "deflate"};
    QRandomGenerator generator(11);
    QByteArray data;
    while (data.size() < size)
        data += words[int(generator.bounded(qsizetype(words.size())))] + (generator.bounded(9) ? " " : "\n");
    return data.left(size);
}

// Random bytes hardly shrink, so each chunk's output is about as long as its input.
QByteArray noise(qint64 size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(12);
    for (char& byte : data)
        byte = char(generator.bounded(256));
    return data;
}

QByteArray read_all(ChunkedDeflate& deflate)
{
    QByteArray stream;
    QByteArray piece(READ_BYTES, Qt::Uninitialized);
    // A read of zero ends the stream; exceptions from read pass through to the test, which two
    // tests below depend on.
    for (qint64 got = 0; (got = deflate.read(piece.data(), piece.size())) > 0;)
        stream.append(piece.constData(), got);
    return stream;
}

// The raw stream inflated, or a null array when it is not exactly one whole stream.
QByteArray inflated(const QByteArray& stream)
{
    z_stream z{};
    // Negative window bits mean raw deflate without zlib's header and checksum, the form a ZIP
    // member holds.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return {};
    QByteArray out;
    QByteArray piece(1 << 20, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
    z.avail_in = uInt(stream.size());
    int result = Z_OK;
    // A stream cut short ends the loop too: without input inflate makes no progress and returns
    // Z_BUF_ERROR.
    while (result == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(piece.data());
        z.avail_out = uInt(piece.size());
        result = inflate(&z, Z_NO_FLUSH);
        out.append(piece.constData(), piece.size() - qsizetype(z.avail_out));
    }
    // Input left over after the end marker means that a chunk closed the stream too early, so it
    // counts as not whole.
    const bool whole = result == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return whole ? out : QByteArray();
}

// The yardstick for the growth column: the same bytes in one raw stream at level 6, with no joins
// between chunks.
qint64 one_stream_size(const QByteArray& data)
{
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    // deflateBound gives enough room for a single call with Z_FINISH to complete the stream.
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    const qint64 size = qint64(z.total_out);
    deflateEnd(&z);
    return size;
}

}  // namespace

class TestChunkedDeflate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void chunks_join_into_one_stream_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<qint64>("chunk_bytes");
        // Size over what one stream of the same bytes takes.
        QTest::addColumn<double>("most_growth");
        // Even an empty raw stream takes two bytes, so the factor of 2.0 allows four.
        QTest::newRow("empty") << QByteArray() << 64 * KiB << 2.0;
        QTest::newRow("shorter than a chunk") << text(1000) << 64 * KiB << 1.0;
        QTest::newRow("whole chunks") << text(4 * 64 * KiB) << 64 * KiB << 1.005;
        // 4 × 65536 + 1 bytes make four full chunks and a fifth holding one byte.
        QTest::newRow("a last chunk of one byte") << text(4 * 64 * KiB + 1) << 64 * KiB << 1.005;
        // Deflate looks back up to 32 KiB, more than three chunks of 10 KiB, so matches have to
        // reach past the chunk just before to keep the growth within 3 percent.
        QTest::newRow("chunks shorter than the look-back") << text(300 * KiB) << 10 * KiB << 1.03;
        // Twelve chunks of zeros shrink to so little that the few bytes each join costs weigh
        // more, hence the wider limit.
        QTest::newRow("zeros") << QByteArray(3 << 20, '\0') << 256 * KiB << 1.1;
        QTest::newRow("noise") << noise((1 << 20) + 17) << 256 * KiB << 1.001;
    }

    void chunks_join_into_one_stream()
    {
        QFETCH(QByteArray, data);
        QFETCH(qint64, chunk_bytes);
        QFETCH(double, most_growth);
        TempTree tree;
        const OpenFile file(tree.make_file("data.bin", data));
        ChunkedDeflate deflate(file.fd(), data.size(), "data.bin", 4, {}, chunk_bytes);

        const QByteArray stream = read_all(deflate);

        const QByteArray back = inflated(stream);
        QCOMPARE(back.size(), data.size());
        QVERIFY(back == data);
        // The checksum is that of the file's bytes, not of the compressed ones, and is asked for
        // after the stream has been read to its end.
        QCOMPARE(deflate.crc(), quint32(crc32_z(0, reinterpret_cast<const Bytef*>(data.constData()), data.size())));
        QCOMPARE(deflate.size(), data.size());
        QVERIFY2(double(stream.size()) <= double(one_stream_size(data)) * most_growth,
                 qPrintable(QStringLiteral("%1 bytes against %2").arg(stream.size()).arg(one_stream_size(data))));
        // Reading on after the end is allowed and yields zero again.
        QCOMPARE(deflate.read(nullptr, 0), 0);
    }

    void a_slow_reader_holds_at_most_the_window()
    {
        TempTree tree;
        // 64 chunks of 16 KiB, far more work than a few threads may hold ahead.
        const QByteArray data = noise(64 * 16 * KiB);
        const OpenFile file(tree.make_file("data.bin", data));
        constexpr int THREADS = 4;
        ChunkedDeflate deflate(file.fd(), data.size(), "data.bin", THREADS, {}, 16 * KiB);
        char first = 0;
        // One byte of noise leaves the reader inside the first chunk, so no later chunk is taken
        // while the test waits.
        QCOMPARE(deflate.read(&first, 1), 1);

        // The threads run on while the reader waits, but only the window ahead.
        QTRY_COMPARE(deflate.chunks_ahead(), ChunkedDeflate::window(THREADS));
        // QTRY_COMPARE is content as soon as the count is reached. The pause gives the threads
        // time to go beyond it, and the second comparison shows that they stop there.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        QCOMPARE(deflate.chunks_ahead(), ChunkedDeflate::window(THREADS));

        // The byte read before the wait belongs in front, or the stream would not inflate.
        const QByteArray stream = QByteArray(1, first) + read_all(deflate);
        QVERIFY(inflated(stream) == data);
    }

    void a_file_that_shrank_is_named()
    {
        TempTree tree;
        const OpenFile file(tree.make_file("data.bin", text(100 * KiB)));
        // The stream is told 200 KiB while the file holds 100, as if it had shrunk after its size
        // was taken. Six chunks cover 96 KiB, so the seventh is the first to come up short. The
        // given name serves the message only.
        ChunkedDeflate deflate(file.fd(), 200 * KiB, "F/data.bin", 3, {}, 16 * KiB);

        try {
            read_all(deflate);
            QFAIL("a stream of bytes the file no longer holds");
        } catch (const cvn::OperationError& error) {
            QCOMPARE(QString::fromUtf8(error.what()), "Cannot read F/data.bin: it changed while it was compressed");
        }
    }

    void a_cancel_stops_the_stream()
    {
        TempTree tree;
        const QByteArray data = noise(64 * 16 * KiB);
        const OpenFile file(tree.make_file("data.bin", data));
        // Atomic because the compressing threads may look at it while the test sets it, and
        // declared before the stream so that it outlives them.
        std::atomic_bool stop{false};
        const OperationContext context = OperationContext::watching(stop);
        ChunkedDeflate deflate(file.fd(), data.size(), "data.bin", 4, context, 16 * KiB);
        char byte = 0;
        // A first successful read proves that the stream was running before the stop.
        QCOMPARE(deflate.read(&byte, 1), 1);

        stop = true;

        QVERIFY_THROWS_EXCEPTION(cvn::CancelledError, read_all(deflate));
    }
};

CVN_TEST_MAIN(TestChunkedDeflate)
#include "tst_chunked_deflate.moc"
