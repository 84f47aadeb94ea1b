/*
 * Stores each signature as a sealed file named after a random key. That key is also part of the
 * entropy, so a blob opens only under the name it was sealed for. Saving seals in memory, then
 * makes the folder and publishes the file without replacing one. Loading and deleting check the
 * key, open and check the folder, and reach the file through that descriptor, so the folder
 * checked is the folder used. Apart from the folder path and the key place the store holds no
 * state, and listing reads the directory afresh each time.
 */
#include "cvn/pdf/signature_store.h"

#include "cvn/platform/directory_reader.h"
#include "cvn/platform/exclusive_publish.h"
#include "cvn/platform/file_descriptor.h"
#include "cvn/platform/platform_texts.h"
#include "cvn/platform/private_folder.h"
#include "cvn/platform/system_failure.h"
#include "cvn/platform/user_folders.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cvn::pdf {
namespace {

constexpr char VAULT_FOLDER[] = "Corvane/Signatures";
// Binds every blob to the vault and to its own key, so that a connection's
// secret file or a signature renamed to another key does not open here.
constexpr char ENTROPY_TAG[] = "corvane-signature-vault";
// The length of a UUID written as QUuid::Id128, the form in which save makes its keys.
constexpr qsizetype KEY_LENGTH = 32;
constexpr mode_t VAULT_FILE_MODE = 0600;
// A fresh random key is taken already only by chance; a few draws settle it.
constexpr int NEW_KEY_DRAWS = 4;

// Marked noreturn so that functions such as seal and save can end in a call to it without
// returning a value.
[[noreturn]] void fail(const QString& text)
{
    throw SignatureStoreError(text);
}

[[noreturn]] void fail(const char* text)
{
    fail(QString::fromUtf8(text));
}

// Besides fixing the form, this keeps separators and dots out of the key, so a path built from it
// stays inside the vault folder.
bool is_key(const QString& key)
{
    if (key.size() != KEY_LENGTH)
        return false;
    return std::all_of(key.cbegin(), key.cend(),
                       [](QChar c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

QByteArray entropy(const QString& key)
{
    // The zero byte separates the tag from the key. Sealing and unsealing must build exactly the
    // same bytes, so a change here would make stored signatures unreadable.
    return QByteArray(ENTROPY_TAG) + '\0' + key.toLatin1();
}

QString file_name(const QString& key)
{
    return key + QLatin1String(SignatureStore::SUFFIX);
}

// The vault folder is a folder itself (never through a link), its owner's,
// and writable by no one else; anything else is refused before a name in it
// is read or written.
void check_folder(int fd, uid_t owner)
{
    struct stat info {};
    // Asks the open descriptor, not the path, so the answer is about the folder in use. Mode 0755
    // passes, 0775 is refused for its group write bit.
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != owner
        || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        fail(platform::SIGNATURE_NO_PRIVATE_KEY);
}

// The open vault folder; invalid when there is none.
platform::FileDescriptor open_folder(const QString& folder, uid_t owner)
{
    platform::FileDescriptor fd(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        // Only a missing folder comes back as an invalid descriptor, so that each caller can
        // choose its message; a link or a denied open fails right here.
        if (errno == ENOENT)
            return fd;
        fail(platform::SIGNATURE_NO_PRIVATE_KEY);
    }
    check_folder(fd.get(), owner);
    return fd;
}

// The sealed bytes of `name`, read only when it is a regular file within the
// size limit; O_NONBLOCK keeps a planted pipe from holding the open.
QByteArray read_sealed(int folder, const QString& name)
{
    const platform::FileDescriptor file(
        ::openat(folder, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    // Type and size are taken from the opened file, and before the buffer is allocated, so the
    // size limit also bounds the memory used.
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)
        || info.st_size > SignatureStore::MAX_FILE_BYTES)
        fail(platform::SIGNATURE_NOT_UNLOCKED);
    QByteArray bytes(qsizetype(info.st_size), '\0');
    qsizetype done = 0;
    // One read may return less than asked, so reading goes on until the buffer is full, and an
    // interrupted call is repeated.
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + done, std::size_t(bytes.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        // A result of 0 means the file became shorter after its size was taken; this fails, as the
        // rest of the buffer would be zeros.
        if (got <= 0)
            fail(platform::SIGNATURE_NOT_UNLOCKED);
        done += got;
    }
    return bytes;
}

QByteArray seal(const platform::ProtectKeyPlace& place, const QByteArray& png, const QString& key)
{
    try {
        // The flag picks the direction: false seals here, true opens in unseal.
        return platform::protect_at(place, png, false, entropy(key));
    } catch (const platform::ProtectError& error) {
        fail(error.failure() == platform::ProtectFailure::no_private_key ? platform::SIGNATURE_NO_PRIVATE_KEY
                                                                         : platform::SIGNATURE_NOT_PROTECTED);
    }
}

QByteArray unseal(const platform::ProtectKeyPlace& place, const QByteArray& blob, const QString& key)
{
    try {
        return platform::protect_at(place, blob, true, entropy(key));
    } catch (const platform::ProtectError& error) {
        fail(error.failure() == platform::ProtectFailure::no_private_key ? platform::SIGNATURE_NO_PRIVATE_KEY
                                                                         : platform::SIGNATURE_NOT_UNLOCKED);
    }
}

QString vault_folder()
{
    const QString base = platform::known_local_app_data_folder();
    if (base.isEmpty())
        fail(QStringLiteral("Local application data is unavailable. Nothing was saved."));
    return QDir(base).filePath(QLatin1String(VAULT_FOLDER));
}

}  // namespace

SignatureStore::SignatureStore()
    : SignatureStore(vault_folder(), platform::ProtectKeyPlace::of_current_user())
{
}

SignatureStore::SignatureStore(QString folder, platform::ProtectKeyPlace key)
    : folder_(std::move(folder))
    , key_(std::move(key))
{
}

QStringList SignatureStore::entries() const
{
    platform::DirectoryReader reader(QFile::encodeName(folder_), false);
    // No folder means that nothing was saved yet, which is an empty list and not a failure.
    if (reader.error() == ENOENT)
        return {};
    if (reader.error() != 0)
        fail(platform::SIGNATURE_NO_PRIVATE_KEY);
    // Checks the reader's own descriptor, before the first name is read from it.
    check_folder(reader.fd(), key_.owner);
    QStringList keys;
    platform::DirectoryReader::Entry entry{};
    while (reader.next(entry)) {
        const QString name = QFile::decodeName(entry.name);
        // A file "ab12.dpapi" is listed as "ab12", although path, load and delete_entry would
        // refuse that key for its length.
        if (entry.type != platform::DirectoryReader::Type::folder && name.endsWith(QLatin1String(SUFFIX)))
            keys.append(name.chopped(qsizetype(std::strlen(SUFFIX))));
    }
    keys.sort();
    return keys;
}

QString SignatureStore::path(const QString& key) const
{
    if (!is_key(key))
        fail(QStringLiteral("Invalid saved signature."));
    return QDir(folder_).filePath(file_name(key));
}

QString SignatureStore::save(const QByteArray& png) const
{
    // Each draw seals again, because the entropy contains the key and a blob sealed for one key
    // would not open under the next.
    for (int draw = 0; draw < NEW_KEY_DRAWS; ++draw) {
        const QString key = QUuid::createUuid().toString(QUuid::Id128);
        const QByteArray sealed = seal(key_, png, key);
        // The same limit as in read_sealed, so nothing is stored that load would refuse for its
        // size.
        if (sealed.size() > MAX_FILE_BYTES)
            fail(platform::SIGNATURE_NOT_PROTECTED);
        try {
            platform::make_private_folder(folder_, key_.owner);
        } catch (const platform::SystemFailure&) {
            fail(platform::SIGNATURE_NOT_PROTECTED);
        }
        const int error = platform::publish_exclusive(path(key), sealed, VAULT_FILE_MODE);
        if (error == 0)
            return key;
        // Only a name already taken leads to another draw; other errors would not go away with a
        // new key.
        if (error != EEXIST)
            fail(platform::SIGNATURE_NOT_PROTECTED);
    }
    fail(platform::SIGNATURE_NOT_PROTECTED);
}

QByteArray SignatureStore::load(const QString& key) const
{
    // Called for its check alone: it throws on a malformed key before the folder is opened.
    path(key);
    const platform::FileDescriptor folder = open_folder(folder_, key_.owner);
    if (!folder.valid())
        fail(platform::SIGNATURE_NOT_UNLOCKED);
    return unseal(key_, read_sealed(folder.get(), file_name(key)), key);
}

void SignatureStore::delete_entry(const QString& key) const
{
    path(key);
    const platform::FileDescriptor folder = open_folder(folder_, key_.owner);
    // A missing folder gives the same text as a missing file, since the entry is absent either
    // way.
    if (!folder.valid())
        fail(platform::system_error_text(ENOENT));
    // Without flags unlinkat removes no directory, and a link is removed itself, not the file it
    // points to.
    if (::unlinkat(folder.get(), QFile::encodeName(file_name(key)).constData(), 0) != 0)
        fail(platform::system_error_text(errno));
}

}  // namespace cvn::pdf
