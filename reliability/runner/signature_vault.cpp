// The signature vault over malformed vaults: a signature saved whole, then
// one fault in its file, its key or its folder (a flipped byte in the
// version, the nonce, the ciphertext or the tag; every truncation; versions
// 0, 2 and 255; another key's blob; a connection's secret; a renamed file; an
// oversized sparse file; the key missing, short, 0644, a link or another
// owner's; the vault folder a link or a file). What must hold:
//  - listing, opening and (where the fault allows no save) saving end in the
//    row's fixed message, never another failure, within a second;
//  - the key file is never replaced or changed, nor made where there was none;
//  - nothing is written: every file below the case's folder keeps its name,
//    size and bytes.
#include "campaign_table.h"
#include "cvn/pdf/signature_store.h"
#include "cvn/platform/protect.h"
#include "support/fixtures/temp_tree.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QPainter>

#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace cvn::reliability {
namespace {

// Rows compare these with the store's error text by exact equality, so rewording a message in the
// store fails its rows until the text here follows.
const QString UNLOCK = QStringLiteral("Corvane could not unlock this signature.");
const QString NO_KEY = QStringLiteral("Saved signatures require a private per-user key.");
const QString NOT_PROTECTED = QStringLiteral("Corvane could not protect this signature. Nothing was saved.");
constexpr qint64 OPERATION_LIMIT_MS = 1000;
// 16 GiB, far above MAX_FILE_BYTES, so snapshot() records such a file by its size instead of
// reading it.
constexpr qint64 SPARSE_BYTES = 16LL * 1024 * 1024 * 1024;
// Where each part of a sealed blob starts: version, nonce, ciphertext, tag.
constexpr qsizetype NONCE_AT = 1;
// One version byte and 24 nonce bytes come before it: 1 + 24 = 25.
constexpr qsizetype CIPHERTEXT_AT = 25;
constexpr qsizetype TAG_BYTES = 16;

// One vault, its key and a signature saved whole before the fault.
struct Vault {
    // Declared first because the initializers of key and folder below call it; members are
    // initialized in the order they are declared.
    test::TempTree tree;
    platform::ProtectKeyPlace key{tree.path(QStringLiteral("Corvane/user-protect.key")), ::geteuid()};
    QString folder = tree.path(QStringLiteral("Corvane/Signatures"));
    QString saved;

    pdf::SignatureStore store() const { return {folder, key}; }
    QString file(const QString& name) const { return folder + '/' + name + QLatin1String(pdf::SignatureStore::SUFFIX); }
};

// rows() measures one drawing to place its faults while run_row() saves another, so every call has
// to encode to the same number of bytes.
QByteArray drawn_png()
{
    QImage image(760, 300, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(40, 200, 700, 90);
    // The painter must let go of the image before it is encoded below.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Every file below the case's folder: its size and a digest of its bytes
// (a sparse file by its size alone), links by their targets.
QMap<QString, QString> snapshot(const QString& root)
{
    QMap<QString, QString> seen;
    // Without FollowSymlinks the walk lists a linked folder but does not enter it, so a vault
    // moved behind a link is recorded once, under its real path.
    QDirIterator walk(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        const QFileInfo info = walk.fileInfo();
        struct stat status {};
        ::lstat(QFile::encodeName(path).constData(), &status);
        // The mode in octal includes the file type, so a private regular file starts as "100600".
        // A changed permission or a file swapped for a link therefore shows up too, and no state
        // is ever empty, which run_row() relies on.
        QString state = QString::number(status.st_mode, 8);
        if (info.isSymLink()) {
            state += QStringLiteral(" -> ") + info.symLinkTarget();
        } else if (info.isFile() && info.size() <= pdf::SignatureStore::MAX_FILE_BYTES) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                state += ' ' + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
        } else if (info.isFile()) {
            state += QStringLiteral(" size ") + QString::number(info.size());
        }
        // Keyed by the path below the root, so the failures name files without the temporary
        // folder.
        seen.insert(path.mid(root.size()), state);
    }
    return seen;
}

// A missing or unreadable file and an empty one both give empty bytes; run_row() therefore checks
// the key's existence separately.
QByteArray read_all(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_all(const QString& path, const QByteArray& bytes)
{
    // Truncating an existing file keeps its mode and owner, so cutting the key short changes its
    // length and nothing else about it.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// rows() fills this by position, so the order of the members matters. Members left out at the end
// take their defaults: no save tried, listing succeeds, same owner.
struct Row {
    QString name;
    // Changes the vault after the good save; returns the key to open.
    std::function<QString(Vault&)> fault;
    // Every row expects opening to fail; there is no row for a good file.
    QString load_message;
    // Also tried: a new save, which must fail with this (none: the fault
    // leaves saving open, such as a damaged file beside the vault's others).
    std::optional<QString> save_message;
    // Listing fails with this; none: it lists.
    std::optional<QString> list_message;
    // The store is opened as another user would.
    bool other_owner = false;
};

// Runs one store call and turns its end into text that can be compared: the store's own message,
// "(succeeded)" when it returns, or a prefixed text for any other standard exception. The time is
// judged once the call is over, so a slow call is reported, not interrupted.
QString ended(const std::function<void()>& call, Findings& found, const QString& what)
{
    QElapsedTimer clock;
    clock.start();
    QString message = QStringLiteral("(succeeded)");
    try {
        call();
    } catch (const pdf::SignatureStoreError& error) {
        message = error.message();
    } catch (const std::exception& error) {
        ++found.crashes;
        // The prefix keeps this text from equalling any expected message, so the row fails on its
        // comparison as well as counting a crash.
        message = QStringLiteral("threw another failure: ") + QString::fromUtf8(error.what());
    }
    if (clock.elapsed() > OPERATION_LIMIT_MS)
        found.fail(what + QStringLiteral(" took %1 ms").arg(clock.elapsed()));
    return message;
}

// The order matters: save whole, plant the fault, record the state, then use the store. Recording
// before the fault would blame the store for the damage the row itself made.
void run_row(const Row& row, Findings& found)
{
    Vault vault;
    vault.saved = vault.store().save(drawn_png());
    const QString key = row.fault(vault);
    const QByteArray key_before = read_all(vault.key.path);
    // exists() follows links and is false for a dangling one, so isSymLink() is asked as well.
    const bool key_existed = QFileInfo::exists(vault.key.path) || QFileInfo(vault.key.path).isSymLink();
    const QMap<QString, QString> before = snapshot(vault.tree.path());
    // Giving a file to another user needs privileges, so the expected owner is shifted instead:
    // run as user 1000, the store expects 1001 while the key still belongs to 1000.
    const pdf::SignatureStore store(vault.folder, {vault.key.path, row.other_owner ? ::geteuid() + 1 : ::geteuid()});

    const QString loaded = ended([&] { store.load(key); }, found, QStringLiteral("opening"));
    found.ending = QStringLiteral("opening: ") + loaded;
    if (loaded != row.load_message)
        found.fail(QStringLiteral("opening ended in \"%1\", not \"%2\"").arg(loaded, row.load_message));
    const QString listed = ended([&] { store.entries(); }, found, QStringLiteral("listing"));
    // Where the row names no list message, one damaged file must not stop the rest of the vault
    // from listing.
    if (listed != row.list_message.value_or(QStringLiteral("(succeeded)")))
        found.fail(QStringLiteral("listing ended in \"%1\"").arg(listed));
    // Rows that leave saving open skip it, because a save that worked would add a file and make
    // the two snapshots differ.
    if (row.save_message) {
        const QString saved = ended([&] { store.save(drawn_png()); }, found, QStringLiteral("saving"));
        if (saved != *row.save_message)
            found.fail(QStringLiteral("saving ended in \"%1\", not \"%2\"").arg(saved, *row.save_message));
    }

    if (read_all(vault.key.path) != key_before
        || key_existed != (QFileInfo::exists(vault.key.path) || QFileInfo(vault.key.path).isSymLink()))
        found.fail(QStringLiteral("the key was replaced, changed or made"));
    const QMap<QString, QString> after = snapshot(vault.tree.path());
    if (after != before) {
        ++found.half_written;
        // Finds both changed and new files: value() gives an empty string for a path absent
        // before, which no recorded state equals.
        for (auto entry = after.cbegin(); entry != after.cend(); ++entry) {
            if (before.value(entry.key()) != entry.value())
                found.fail(QStringLiteral("written: ") + entry.key());
        }
        // The loop above only walks what is left, so files that vanished need this second pass.
        for (auto entry = before.cbegin(); entry != before.cend(); ++entry) {
            if (!after.contains(entry.key()))
                found.fail(QStringLiteral("removed: ") + entry.key());
        }
    }
}

// The saved file with one byte of `at` flipped.
std::function<QString(Vault&)> flip(qsizetype at)
{
    // The offset was computed from a separate drawing; the modulo keeps it inside the blob that
    // was really saved. XOR with a nonzero constant changes the byte whatever it was, for example
    // 0x00 to 0x5a.
    return [at](Vault& vault) {
        QByteArray blob = read_all(vault.file(vault.saved));
        blob[at % blob.size()] = char(blob[at % blob.size()] ^ 0x5a);
        write_all(vault.file(vault.saved), blob);
        return vault.saved;
    };
}

std::function<QString(Vault&)> with_version(char version)
{
    return [version](Vault& vault) {
        QByteArray blob = read_all(vault.file(vault.saved));
        blob[0] = version;
        write_all(vault.file(vault.saved), blob);
        return vault.saved;
    };
}

std::function<QString(Vault&)> with_key(const std::function<void(const QString& path)>& change)
{
    // The change is copied into the fault, because the row runs long after the caller's temporary
    // is gone.
    return [change](Vault& vault) {
        change(vault.key.path);
        return vault.saved;
    };
}

std::vector<Row> rows(QRandomGenerator& random)
{
    // For a 1000-byte drawing this gives 1041: version at 0, nonce 1 to 24, ciphertext 25 to 1024,
    // tag 1025 to 1040. The draws below stay within those ranges, and their fixed order makes a
    // seed repeat the same offsets.
    const qsizetype blob_size = 1 + 24 + drawn_png().size() + TAG_BYTES;
    std::vector<Row> table;
    const qsizetype nonce = NONCE_AT + qsizetype(random.bounded(24));
    const qsizetype ciphertext = CIPHERTEXT_AT + qsizetype(random.bounded(int(blob_size - CIPHERTEXT_AT - TAG_BYTES)));
    const qsizetype tag = blob_size - TAG_BYTES + qsizetype(random.bounded(int(TAG_BYTES)));
    table.push_back({QStringLiteral("a flipped byte in the version"), flip(0), UNLOCK});
    table.push_back({QStringLiteral("a flipped byte in the nonce at %1").arg(nonce), flip(nonce), UNLOCK});
    table.push_back(
        {QStringLiteral("a flipped byte in the ciphertext at %1").arg(ciphertext), flip(ciphertext), UNLOCK});
    table.push_back({QStringLiteral("a flipped byte in the tag at %1").arg(tag), flip(tag), UNLOCK});
    // Stops one short of the full size, since the whole blob would open. Each length is a row, so
    // a larger drawing lengthens the campaign.
    for (qsizetype length = 0; length < blob_size; ++length) {
        table.push_back({QStringLiteral("truncated to %1 bytes").arg(length),
                         [length](Vault& vault) {
                             write_all(vault.file(vault.saved), read_all(vault.file(vault.saved)).left(length));
                             return vault.saved;
                         },
                         UNLOCK});
    }
    // char(255) may be negative as a number, but the byte written is still 0xff.
    for (const int version : {0, 2, 255})
        table.push_back({QStringLiteral("version %1").arg(version), with_version(char(version)), UNLOCK});
    table.push_back({QStringLiteral("another key's blob"),
                     [](Vault& vault) {
                         const platform::ProtectKeyPlace other{vault.tree.path(QStringLiteral("other/key")),
                                                               ::geteuid()};
                         const QString key = QStringLiteral("0123456789abcdef0123456789abcdef");
                         // The NUL is appended as a char because a string literal passed to
                         // QByteArray would end at it. The blob is bound to the very name it is
                         // stored under, and sealed with the key at other/key instead of the
                         // vault's.
                         QByteArray entropy = QByteArray("corvane-signature-vault") + '\0' + key.toLatin1();
                         write_all(vault.file(key), platform::protect_at(other, drawn_png(), false, entropy));
                         return key;
                     },
                     UNLOCK});
    table.push_back({QStringLiteral("a connection's secret"),
                     [](Vault& vault) {
                         const QString key = QStringLiteral("fedcba9876543210fedcba9876543210");
                         // Sealed with the vault's own key but under a connection's entropy, so
                         // holding the right key must not be enough to open it as a signature.
                         write_all(vault.file(key),
                                   platform::protect_at(vault.key, R"({"secret_access_key":"x"})", false,
                                                        QByteArray("connection\x1f/cloud\x1f") + key.toLatin1()));
                         return key;
                     },
                     UNLOCK});
    table.push_back({QStringLiteral("a renamed file"),
                     [](Vault& vault) {
                         // The bytes stay intact and only the name changes, so opening has to
                         // depend on the name a blob was saved under.
                         const QString key = QStringLiteral("00000000000000000000000000000001");
                         QFile::rename(vault.file(vault.saved), vault.file(key));
                         return key;
                     },
                     UNLOCK});
    table.push_back({QStringLiteral("an oversized sparse file"),
                     [](Vault& vault) {
                         const QString key = QStringLiteral("00000000000000000000000000000002");
                         // The static resize needs an existing file, hence the one byte first.
                         // Reading the 16 GiB through would overrun the time limit, so the store
                         // has to refuse by size.
                         write_all(vault.file(key), "x");
                         QFile::resize(vault.file(key), SPARSE_BYTES);
                         return key;
                     },
                     UNLOCK});
    // Opening ends in UNLOCK here, not NO_KEY, and must not make a new key; run_row() checks that
    // the file is still absent.
    table.push_back({QStringLiteral("the key missing"), with_key([](const QString& path) { QFile::remove(path); }),
                     UNLOCK});
    table.push_back({QStringLiteral("the key short"),
                     with_key([](const QString& path) { write_all(path, read_all(path).left(16)); }), NO_KEY, NO_KEY});
    table.push_back({QStringLiteral("the key 0644"),
                     with_key([](const QString& path) { ::chmod(QFile::encodeName(path).constData(), 0644); }), NO_KEY,
                     NO_KEY});
    table.push_back({QStringLiteral("the key a link"),
                     with_key([](const QString& path) {
                         // The real key keeps its bytes and mode beside the link, so being a link
                         // is the only fault.
                         const QString real = path + QStringLiteral(".real");
                         QFile::rename(path, real);
                         QFile::link(real, path);
                     }),
                     NO_KEY, NO_KEY});
    // The fault does nothing to the file; the final true makes run_row() expect another owner.
    // Unlike the other key rows, listing must fail as well.
    table.push_back({QStringLiteral("the key another owner's"), with_key([](const QString&) {}), NO_KEY, NO_KEY, NO_KEY,
                     true});
    table.push_back({QStringLiteral("the vault folder a link"),
                     [](Vault& vault) {
                         // The folder's contents stay reachable through the link, yet all three
                         // operations must refuse. Saving ends in a different message from opening
                         // and listing.
                         const QString real = vault.folder + QStringLiteral(".real");
                         QFile::rename(vault.folder, real);
                         QFile::link(real, vault.folder);
                         return vault.saved;
                     },
                     NO_KEY, NOT_PROTECTED, NO_KEY});
    table.push_back({QStringLiteral("the vault folder a file"),
                     [](Vault& vault) {
                         // The folder has to go first, as a file cannot be written over a
                         // directory.
                         QDir(vault.folder).removeRecursively();
                         write_all(vault.folder, "not a folder");
                         return vault.saved;
                     },
                     NO_KEY, NOT_PROTECTED, NO_KEY});
    return table;
}

}  // namespace

Campaign signature_vault_campaign()
{
    return {QStringLiteral("vault"), QStringLiteral("Signature vault"), [](QRandomGenerator& random) {
                std::vector<Case> cases;
                // Each case copies its row, since the table is gone by the time the cases run.
                for (const Row& row : rows(random)) {
                    // The rows other than the truncations are few and each a
                    // different fault: every quick run takes them.
                    const bool single = !row.name.startsWith(QLatin1String("truncated"));
                    cases.push_back({row.name, [row](Findings& found) { run_row(row, found); }, false, single});
                }
                return cases;
            }};
}

}  // namespace cvn::reliability
