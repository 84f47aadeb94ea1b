// The signature vault on real folders and a real key: where it lives, what a
// save leaves on disk, which keys and files it refuses, and that nothing is
// written when sealing or writing fails.
#include "cvn/pdf/signature_store.h"

#include "cvn/platform/protect.h"
#include "support/fixtures/file_size_limit.h"
#include "support/fixtures/scoped_environment.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using cvn::pdf::SignatureStore;
using cvn::pdf::SignatureStoreError;
using cvn::platform::ProtectKeyPlace;

namespace {

// Runs SignatureStore against real folders and a real key file, with nothing mocked. The tests
// save a drawing, change what lies on disk by planting, copying or linking files, and then check
// what the store still opens, lists or refuses. Refusals are compared by their exact text, which
// failure_of() takes from the thrown SignatureStoreError. Where a refusal could have the wrong
// cause, a control step shows that the untouched entry or folder still works.
const QString UNLOCK = QStringLiteral("Corvane could not unlock this signature.");
const QString NO_KEY = QStringLiteral("Saved signatures require a private per-user key.");
const QString NOT_PROTECTED = QStringLiteral("Corvane could not protect this signature. Nothing was saved.");
const QString INVALID = QStringLiteral("Invalid saved signature.");
// The length 8 covers the binary signature: 1 + 3 + 2 + 1 + 1 bytes. The readable tail gives the
// sealing test a second piece of plain text to search for.
const QByteArray PNG = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray("drawn signature pixels");

// A vault and its key inside one temporary tree.
struct Vault {
    // Must stay the first member: the initialisers of key and store call tree.path(), and members
    // are built in the order they are declared.
    cvn::test::TempTree tree;
    // Names only the place and the owner. No key file exists yet, so the first save() on a fresh
    // vault has to create it.
    ProtectKeyPlace key{tree.path(QStringLiteral("Corvane/user-protect.key")), ::geteuid()};
    SignatureStore store{tree.path(QStringLiteral("Corvane/Signatures")), key};

    // Joins the name by hand instead of asking store.path(), which throws on malformed keys. That
    // lets the tests name files the store itself would refuse.
    QString file(const QString& key_text) const { return store.folder() + '/' + key_text + ".dpapi"; }
    QStringList files() const
    {
        // Hidden and System make the listing complete, with dot files, pipes and dangling links
        // included, so leftovers of a save cannot go unnoticed. A folder that does not exist gives
        // an empty list.
        return QDir(store.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }
};

// Turns a refusal into a string that QCOMPARE can show. Other exception types are not caught here
// and fail the test where they arise.
QString failure_of(const std::function<void()>& call)
{
    try {
        call();
    } catch (const SignatureStoreError& error) {
        return error.message();
    }
    // Matches none of the expected messages, so a call that wrongly succeeds fails the compare
    // with a readable reason.
    return QStringLiteral("(no failure)");
}

// Uses lstat, so a link reports its own mode and not that of its target. The mask 07777 keeps the
// setuid, setgid and sticky bits in the compare. A missing path gives 0, which no expected mode
// equals.
mode_t mode_of(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

}  // namespace

class TestSignatureStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lives_under_local_app_data_or_refuses_without_it_data();
    void lives_under_local_app_data_or_refuses_without_it();
    void first_save_makes_a_private_folder_and_one_sealed_file();
    void lists_every_dpapi_name_and_refuses_malformed_keys_data();
    void lists_every_dpapi_name_and_refuses_malformed_keys();
    void blobs_open_only_under_their_own_key_and_vault();
    void refuses_special_and_oversized_files_unread();
    void refuses_a_vault_folder_that_is_not_private();
    void a_failed_save_writes_nothing();
    void delete_removes_the_file_and_says_when_it_is_missing();
};

void TestSignatureStore::lives_under_local_app_data_or_refuses_without_it_data()
{
    QTest::addColumn<QString>("local_app_data");
    QTest::addColumn<QString>("data_home");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("folder");  // relative to the sandbox; empty: refused
    // The rows fix the order of precedence: LOCALAPPDATA wins even with the other two set, then
    // XDG_DATA_HOME, then .local/share below HOME.
    QTest::newRow("LOCALAPPDATA") << "lad" << "xdg" << "home" << "lad/Corvane/Signatures";
    // An empty LOCALAPPDATA is set, not removed, and must still fall through to the next variable.
    QTest::newRow("XDG_DATA_HOME") << "" << "xdg" << "home" << "xdg/Corvane/Signatures";
    QTest::newRow("home") << "" << "" << "home" << "home/.local/share/Corvane/Signatures";
    QTest::newRow("nothing set") << "" << "" << "" << "";
    // Both values start with "rel", so the test hands them over unchanged. A relative folder would
    // depend on the working directory, so it has to count as no answer at all.
    QTest::newRow("only relative values") << "relative" << "rel" << "" << "";
}

void TestSignatureStore::lives_under_local_app_data_or_refuses_without_it()
{
    QFETCH(QString, local_app_data);
    QFETCH(QString, data_home);
    QFETCH(QString, home);
    QFETCH(QString, folder);
    const cvn::test::TempTree tree;
    // Maps a row's short name to an absolute path in the sandbox: "lad" becomes the tree's path
    // plus "/lad". Empty names and names starting with "rel" pass through as they are.
    const auto value = [&tree](const QString& name) {
        return name.isEmpty() || name.startsWith(QLatin1String("rel")) ? name : tree.path(name);
    };
    cvn::test::ScopedEnvironment environment;
    environment.set("LOCALAPPDATA", value(local_app_data));
    environment.set("XDG_DATA_HOME", value(data_home));
    // The one variable that is removed when its column is empty; the other two are then set to an
    // empty value.
    if (home.isEmpty())
        environment.unset("HOME");
    else
        environment.set("HOME", value(home));

    if (folder.isEmpty()) {
        // The refusal comes from the constructor, so no store object without a folder ever exists.
        QCOMPARE(failure_of([] { SignatureStore store; }),
                 QStringLiteral("Local application data is unavailable. Nothing was saved."));
        return;
    }
    const SignatureStore store;
    QCOMPARE(store.folder(), tree.path(folder));
    QCOMPARE(store.entries(), QStringList());
    // Constructing the store and listing it only read. The folder must not appear before the first
    // save.
    QVERIFY(!QFileInfo::exists(store.folder()));
}

void TestSignatureStore::first_save_makes_a_private_folder_and_one_sealed_file()
{
    const Vault vault;
    QCOMPARE(vault.store.entries(), QStringList());
    const QString key = vault.store.save(PNG);
    // Lower-case hex of exactly 32 digits is also the only form the malformed-key test below lets
    // through.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(key).hasMatch(), qPrintable(key));
    QCOMPARE(mode_of(vault.store.folder()), mode_t(0700));
    // Compares the whole listing, so a temporary file left beside the sealed one would fail here
    // too.
    QCOMPARE(vault.files(), QStringList{key + ".dpapi"});
    QCOMPARE(mode_of(vault.file(key)), mode_t(0600));
    QFile file(vault.file(key));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // The plain drawing must not show up in the stored bytes; both halves of PNG are searched for,
    // the binary head and the readable tail.
    QVERIFY(!stored.contains("\x89PNG"));
    QVERIFY(!stored.contains("drawn signature"));
    QCOMPARE(vault.store.load(key), PNG);

    const QString second = vault.store.save(PNG);
    // The same bytes saved twice get two keys and two files, so a key cannot be derived from the
    // content alone and a save never lands on an earlier entry.
    QVERIFY(second != key);
    QStringList both{key, second};
    // entries() answers in sorted order, and the second key may well sort before the first.
    both.sort();
    QCOMPARE(vault.store.entries(), both);
}

void TestSignatureStore::lists_every_dpapi_name_and_refuses_malformed_keys_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("not hex") << "notakey";
    // Appended to the vault folder this would reach "Corvane/x.dpapi", one level above the
    // signatures.
    QTest::newRow("parent step") << "../x";
    // Has the right length of 32 digits; only the upper-case letters in its first half are wrong.
    QTest::newRow("upper case") << "0123456789ABCDEF0123456789abcdef";
    QTest::newRow("31 digits") << "0123456789abcdef0123456789abcde";
    QTest::newRow("33 digits") << "0123456789abcdef0123456789abcdef0";
    // Yields the bare file name ".dpapi", a hidden file.
    QTest::newRow("empty") << "";
}

void TestSignatureStore::lists_every_dpapi_name_and_refuses_malformed_keys()
{
    QFETCH(QString, key);
    const Vault vault;
    const QString good = vault.store.save(PNG);
    // A real file gets the malformed name, so the refusals below cannot be explained by a missing
    // file. The "../x" row is left out because its file would land outside the vault folder.
    const QString planted = vault.file(key);
    if (!key.contains('/'))
        QVERIFY(QFile(planted).open(QIODevice::WriteOnly));
    const QStringList before = vault.files();

    // Listing does not filter by the form of the key: "notakey" is reported although load()
    // refuses it. The empty key is not checked here.
    if (!key.contains('/') && !key.isEmpty())
        QVERIFY(vault.store.entries().contains(key));
    // The three calls that take a key must give the same message, so none of them may touch the
    // disk before checking the key's form.
    QCOMPARE(failure_of([&] { vault.store.path(key); }), INVALID);
    QCOMPARE(failure_of([&] { vault.store.load(key); }), INVALID);
    QCOMPARE(failure_of([&] { vault.store.delete_entry(key); }), INVALID);
    // Shows above all that the refused delete_entry() did not remove the planted file.
    QCOMPARE(vault.files(), before);
    // The control: the good key beside it is taken.
    QCOMPARE(vault.store.path(good), vault.file(good));
}

void TestSignatureStore::blobs_open_only_under_their_own_key_and_vault()
{
    const Vault vault;
    const QString key = vault.store.save(PNG);
    const QString other = vault.store.save(PNG);

    // Renamed onto another key's name.
    QVERIFY(QFile::remove(vault.file(other)));
    // QFile::copy() does not overwrite, hence the removal before it. The blob is intact and sealed
    // with this very user key, so only its tie to the key text it was saved under can make the
    // load fail.
    QVERIFY(QFile::copy(vault.file(key), vault.file(other)));
    QCOMPARE(failure_of([&] { vault.store.load(other); }), UNLOCK);

    // A secret sealed under the same user key for something else.
    const QString foreign = QStringLiteral("00000000000000000000000000000001");
    QFile secret(vault.file(foreign));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    // Same key and same drawing as a normal entry; what sets it apart is the last argument, which
    // names another use.
    secret.write(cvn::platform::protect_at(vault.key, PNG, false, QByteArray("connection secret")));
    // Flushes the buffered bytes; before this the load could see an empty or partial file.
    secret.close();
    QCOMPARE(failure_of([&] { vault.store.load(foreign); }), UNLOCK);

    // Another user's key: the same file does not open for this one.
    const Vault elsewhere;
    // The folder has to exist before the copy, as this vault has not saved anything yet.
    QVERIFY(QDir().mkpath(elsewhere.store.folder()));
    QVERIFY(QFile::copy(vault.file(key), elsewhere.file(key)));
    // Gives the second vault a key of its own, so the load below fails on a wrong key and not on a
    // missing one.
    elsewhere.store.save(PNG);
    QCOMPARE(failure_of([&] { elsewhere.store.load(key); }), UNLOCK);

    // The refused loads must leave the original entry usable.
    QCOMPARE(vault.store.load(key), PNG);
}

void TestSignatureStore::refuses_special_and_oversized_files_unread()
{
    const Vault vault;
    const QString key = vault.store.save(PNG);
    const QString pipe = QStringLiteral("0000000000000000000000000000000a");
    // Opening a pipe for reading blocks until a writer comes, and none ever does here. A load that
    // opened it the plain way would hang.
    QCOMPARE(::mkfifo(QFile::encodeName(vault.file(pipe)).constData(), 0600), 0);
    const QString sparse = QStringLiteral("0000000000000000000000000000000b");
    QVERIFY(QFile(vault.file(sparse)).open(QIODevice::WriteOnly));
    // 64 GiB in length but with hardly a block on disk. Reading it whole would break the time
    // limit below or run out of memory.
    QVERIFY(QFile::resize(vault.file(sparse), 64LL * 1024 * 1024 * 1024));
    const QString folder = QStringLiteral("0000000000000000000000000000000c");
    QVERIFY(QDir().mkdir(vault.file(folder)));
    const QString link = QStringLiteral("0000000000000000000000000000000d");
    // The target is a good entry, yet the name that is asked for is a link and has to be refused.
    QVERIFY(QFile::link(vault.file(key), vault.file(link)));

    QElapsedTimer timer;
    timer.start();
    for (const QString& planted : {pipe, sparse, folder, link})
        QVERIFY2(failure_of([&] { vault.store.load(planted); }) == UNLOCK, qPrintable(planted));
    // The two seconds cover all four loads together.
    QVERIFY2(timer.elapsed() < 2000, "a planted file was read");
    // A folder is no entry; the rest are listed, as the vault lists every name.
    QVERIFY(!vault.store.entries().contains(folder));
    QVERIFY(vault.store.entries().contains(pipe));
    QCOMPARE(vault.store.load(key), PNG);
}

void TestSignatureStore::refuses_a_vault_folder_that_is_not_private()
{
    cvn::test::TempTree tree;
    const ProtectKeyPlace key{tree.path(QStringLiteral("key/user-protect.key")), ::geteuid()};
    const QString real = tree.make_folder(QStringLiteral("real"));
    // Makes the folder itself private, so the refusals below can only come from the link, the
    // plain file or the foreign owner.
    QVERIFY(QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QVERIFY(QFile::link(real, tree.path(QStringLiteral("link"))));
    tree.make_file(QStringLiteral("file"), "x");
    const QString key_text = QStringLiteral("0123456789abcdef0123456789abcdef");

    const SignatureStore linked(tree.path(QStringLiteral("link")), key);
    const SignatureStore file(tree.path(QStringLiteral("file")), key);
    // The same good folder, but a key place that claims a user id other than the one running the
    // test.
    const SignatureStore others(real, {key.path, ::geteuid() + 1});
    for (const SignatureStore* store : {&linked, &file, &others}) {
        // The stores above were built without complaint; the folder is checked when it is used.
        // Reading then reports NO_KEY in all three cases.
        QCOMPARE(failure_of([&] { store->entries(); }), NO_KEY);
        QCOMPARE(failure_of([&] { store->load(key_text); }), NO_KEY);
    }
    // Saving through a bad folder ends in another message than reading from it, because the
    // failure comes in a later step than the key.
    QCOMPARE(failure_of([&] { linked.save(PNG); }), NOT_PROTECTED);
    QCOMPARE(failure_of([&] { file.save(PNG); }), NOT_PROTECTED);
    // Another owner's key place is refused before any folder is looked at.
    QCOMPARE(failure_of([&] { others.save(PNG); }), NO_KEY);
    // Nothing may have been written through the link into the real folder, and the plain file
    // keeps its one byte.
    QCOMPARE(QDir(real).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QCOMPARE(tree.read(QStringLiteral("file")), QByteArray("x"));
    // The control: the folder itself, of its owner, is a vault.
    QCOMPARE(SignatureStore(real, key).entries(), QStringList());
}

void TestSignatureStore::a_failed_save_writes_nothing()
{
    {
        // The key is refused: sealing fails before the folder is made.
        const Vault vault;
        QVERIFY(QDir().mkpath(QFileInfo(vault.key.path).path()));
        QFile key(vault.key.path);
        QVERIFY(key.open(QIODevice::WriteOnly));
        key.write(QByteArray(32, 'k'));
        key.close();
        // chmod sets the exact bits whatever the umask made of them at creation. Group and others
        // can now read the key, which is why it is refused.
        QVERIFY(::chmod(QFile::encodeName(vault.key.path).constData(), 0644) == 0);
        QCOMPARE(failure_of([&] { vault.store.save(PNG); }), NO_KEY);
        QVERIFY(!QFileInfo::exists(vault.store.folder()));
        // The refusal must not quietly repair the key's mode either.
        QCOMPARE(mode_of(vault.key.path), mode_t(0644));
    }
    {
        // The write fails as on a full disk.
        const Vault vault;
        // A first save under normal conditions creates key and folder, so the limited save below
        // can fail only at writing its own file.
        vault.store.save(PNG);
        const QStringList before = vault.files();
        QString failure;
        {
            // The drawing alone has 8 + 22 = 30 bytes, so its sealed form cannot be written within
            // 16. The limit ends with this block, before anything is compared.
            const cvn::test::FileSizeLimit limit(16);
            failure = failure_of([&] { vault.store.save(PNG); });
        }
        QCOMPARE(failure, NOT_PROTECTED);
        // An equal listing means that neither a cut-off entry nor a temporary file stayed behind.
        QCOMPARE(vault.files(), before);
    }
}

void TestSignatureStore::delete_removes_the_file_and_says_when_it_is_missing()
{
    const Vault vault;
    const QString key = vault.store.save(PNG);
    const QString kept = vault.store.save(PNG);
    vault.store.delete_entry(key);
    QCOMPARE(vault.store.entries(), QStringList{kept});
    // The key is well formed, so the second delete passes the form check and reports the system's
    // own text for a missing file, not INVALID.
    QCOMPARE(failure_of([&] { vault.store.delete_entry(key); }), QStringLiteral("No such file or directory"));
    QCOMPARE(vault.store.load(kept), PNG);
}

CVN_TEST_MAIN(TestSignatureStore)
#include "tst_signature_store.moc"
