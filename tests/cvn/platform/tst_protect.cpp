// Secrets sealed for the current user: they open only with the same key and
// entropy, and an unsafe key is refused rather than used or replaced.
#include "cvn/platform/protect.h"

#include "cvn/platform/platform_texts.h"
#include "support/fixtures/test_main.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

using cvn::platform::ProtectError;
using cvn::platform::ProtectFailure;
using cvn::platform::ProtectKeyPlace;
using cvn::platform::protect_at;

namespace {

// Readable text on purpose, so that a search through the sealed bytes can tell whether it was left
// in the clear.
const QByteArray SECRET = "{\"secret_key\":\"k\"}";
// Has to be the same for sealing and opening; the first test changes one part of it and expects a
// failure.
const QByteArray ENTROPY = "tag|/store|id";

// A file that cannot be opened gives the same empty result as an empty file, so this suits before
// and after comparisons but not a check for existence.
QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The failure a call ends with; nullopt when it returned.
std::optional<ProtectFailure> failure_of(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ProtectError& error) {
        return error.failure();
    }
    return std::nullopt;
}

}  // namespace

// The first two tests share dir_ and with it one key, made by the first seal. Tests that damage
// the key, or need it to be absent, use a temporary folder of their own so that the shared key
// stays usable.
class TestProtect : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Repeated calls return the same path and owner, so every seal and open through it meets the
    // same key file.
    ProtectKeyPlace place(const QString& name = QStringLiteral("Corvane/user-protect.key")) const
    {
        return {dir_.filePath(name), ::geteuid()};
    }

private Q_SLOTS:
    void a_blob_opens_with_its_entropy_only_and_two_seals_differ()
    {
        // The third argument picks the direction: false seals, true opens.
        const QByteArray first = protect_at(place(), SECRET, false, ENTROPY);
        const QByteArray second = protect_at(place(), SECRET, false, ENTROPY);
        // Equal secret, key and entropy must still give different blobs, or equal secrets could be
        // recognised by comparing them.
        QVERIFY(first != second);
        QVERIFY(!first.contains(SECRET));
        QCOMPARE(protect_at(place(), first, true, ENTROPY), SECRET);
        QCOMPARE(protect_at(place(), second, true, ENTROPY), SECRET);
        // Key and blob are the right ones; only the middle part of the entropy differs.
        QCOMPARE(failure_of([&] { protect_at(place(), first, true, "tag|/other|id"); }),
                 ProtectFailure::not_unlocked);
        // The inner call seals an empty secret with empty entropy and the outer one opens it, so
        // emptiness must not be taken for an error.
        QCOMPARE(protect_at(place(), protect_at(place(), {}, false, {}), true, {}), QByteArray());

        const QFileInfo key(place().path);
        QCOMPARE(key.size(), 32);
        struct stat file {};
        QCOMPARE(::stat(QFile::encodeName(key.filePath()).constData(), &file), 0);
        // The mask drops the file type bits that st_mode also carries.
        QCOMPARE(file.st_mode & 0777, mode_t(0600));
        struct stat folder {};
        QCOMPARE(::stat(QFile::encodeName(key.absolutePath()).constData(), &folder), 0);
        // The temporary folder started without Corvane, so the seal made this folder as well as
        // the key.
        QCOMPARE(folder.st_mode & 0777, mode_t(0700));
    }

    void every_changed_byte_and_every_truncation_fails_to_unlock()
    {
        const QByteArray blob = protect_at(place(), SECRET, false, ENTROPY);
        QList<QByteArray> damaged;
        // A blob of n bytes yields 2n damaged ones: one with a changed bit and one cut short per
        // position. At position 0 the cut leaves an empty blob.
        for (qsizetype at = 0; at < blob.size(); ++at) {
            QByteArray flipped = blob;
            // Flipping the lowest bit changes any byte, whatever its value was.
            flipped[at] = char(flipped[at] ^ 0x01);
            damaged << flipped << blob.left(at);
        }
        // Adds whole values for the first byte, which a single flipped bit need not reach.
        for (const char version : {'\0', '\2'}) {
            QByteArray other = blob;
            other[0] = version;
            damaged << other;
        }
        for (const QByteArray& bytes : damaged) {
            try {
                const QByteArray opened = protect_at(place(), bytes, true, ENTROPY);
                // Returns from the test at the first damaged blob that opens, and reports only the
                // size of what came out.
                QFAIL(qPrintable(QStringLiteral("a damaged blob of %1 bytes opened").arg(opened.size())));
            } catch (const ProtectError& error) {
                QCOMPARE(error.failure(), ProtectFailure::not_unlocked);
                // The text is the same for every kind of damage, so it does not tell where the
                // blob went wrong.
                QCOMPARE(error.message(), QString::fromUtf8(cvn::platform::PROTECT_NOT_UNLOCKED));
            }
        }
    }

    void an_unsafe_key_is_refused_and_kept_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("readable by others") << "readable by others";
        QTest::newRow("a symlink") << "symlink";
        QTest::newRow("wrong length") << "wrong length";
        QTest::newRow("another owner") << "another owner";
    }

    void an_unsafe_key_is_refused_and_kept()
    {
        QFETCH(QString, fault);
        QTemporaryDir root;
        // Not const, because the last row changes the expected owner.
        ProtectKeyPlace key{root.filePath(QStringLiteral("Corvane/user-protect.key")), ::geteuid()};
        const QByteArray blob = protect_at(key, SECRET, false, ENTROPY);
        // Proves that key and blob work before the fault is added, so the failures below come from
        // the fault alone.
        QCOMPARE(protect_at(key, blob, true, ENTROPY), SECRET);
        if (fault == u"readable by others") {
            // Gives mode 0604: the contents stay right, but others can read them.
            QVERIFY(QFile::setPermissions(key.path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        } else if (fault == u"symlink") {
            const QString real = root.filePath(QStringLiteral("elsewhere.key"));
            QVERIFY(QFile::rename(key.path, real));
            // The moved file is still the right key, so only the link in its place can be the
            // reason to refuse.
            QVERIFY(QFile::link(real, key.path));
        } else if (fault == u"wrong length") {
            QFile file(key.path);
            QVERIFY(file.open(QIODevice::Append));
            // One byte more makes 33 instead of 32. The file is closed at the end of this branch,
            // so the byte is on disk before the contents are read below.
            file.write("x");
        } else {
            // Giving the file away would need root; expecting another owner has the same effect
            // for any user.
            key.owner = ::geteuid() + 1;
        }
        const QByteArray before = file_bytes(key.path);
        const QDir folder(QFileInfo(key.path).absolutePath());
        // Names are compared as well as bytes, so a new key or a temporary file left beside the
        // old one would be noticed.
        const QStringList names = folder.entryList(QDir::Files | QDir::System);
        // Sealing must not fall back to a fresh key: blobs sealed with the old one could then no
        // longer be opened.
        QCOMPARE(failure_of([&] { protect_at(key, SECRET, false, ENTROPY); }), ProtectFailure::no_private_key);
        QCOMPARE(failure_of([&] { protect_at(key, blob, true, ENTROPY); }), ProtectFailure::no_private_key);
        QCOMPARE(file_bytes(key.path), before);
        QCOMPARE(folder.entryList(QDir::Files | QDir::System), names);
        try {
            protect_at(key, SECRET, false, ENTROPY);
        } catch (const ProtectError& error) {
            QCOMPARE(error.message(), QString::fromUtf8(cvn::platform::PROTECT_NO_PRIVATE_KEY));
        }
    }

    void opening_without_a_key_makes_none()
    {
        QTemporaryDir root;
        const ProtectKeyPlace key{root.filePath(QStringLiteral("Corvane/user-protect.key")), ::geteuid()};
        // Without a key the failure is not_unlocked, while a key that is present but unsafe gives
        // no_private_key.
        QCOMPARE(failure_of([&] { protect_at(key, QByteArray(64, 'x'), true, ENTROPY); }),
                 ProtectFailure::not_unlocked);
        // A key made now could not open any earlier blob, so opening must leave the place empty.
        QVERIFY(!QFileInfo::exists(key.path));
    }

    void two_first_uses_at_once_make_one_key()
    {
        // A race may not show in a single run; each round starts in a new folder without a key.
        for (int round = 0; round < 20; ++round) {
            QTemporaryDir root;
            const ProtectKeyPlace key{root.filePath(QStringLiteral("Corvane/user-protect.key")), ::geteuid()};
            // Each thread writes only its own element and both are joined before the reads, so no
            // lock is needed.
            QByteArray blobs[2];
            std::thread first([&] { blobs[0] = protect_at(key, SECRET, false, ENTROPY); });
            std::thread second([&] { blobs[1] = protect_at(key, SECRET, false, ENTROPY); });
            first.join();
            second.join();
            // Both blobs must open with the key that remained. A thread that had sealed with a key
            // the other one then replaced would fail here.
            QCOMPARE(protect_at(key, blobs[0], true, ENTROPY), SECRET);
            QCOMPARE(protect_at(key, blobs[1], true, ENTROPY), SECRET);
            // Also shows that the slower thread left no temporary file behind.
            QCOMPARE(QDir(QFileInfo(key.path).absolutePath()).entryList(QDir::Files).size(), 1);
        }
    }
};

CVN_TEST_MAIN(TestProtect)
#include "tst_protect.moc"
