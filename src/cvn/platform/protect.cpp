/*
 * Seals and opens data with libsodium's XChaCha20-Poly1305 under a per-user key kept in a file.
 * protect_at readies the library, loads the key and then calls seal or open_blob; only sealing may
 * create a missing key. A blob is a version byte, a nonce, and the ciphertext with its tag.
 * Failures here are raised as ProtectError, which separates an unusable key from data that did not
 * seal or open.
 */
#include "cvn/platform/protect.h"

#include "cvn/platform/exclusive_publish.h"
#include "cvn/platform/file_descriptor.h"
#include "cvn/platform/platform_texts.h"
#include "cvn/platform/private_folder.h"
#include "cvn/platform/system_failure.h"
#include "cvn/platform/user_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cvn::platform {
namespace {

// Written as the blob's first byte and also authenticated, so changing it makes blobs already
// stored unreadable.
constexpr char BLOB_VERSION = 1;
constexpr qsizetype KEY_BYTES = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr qsizetype NONCE_BYTES = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr qsizetype TAG_BYTES = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr mode_t KEY_FILE_MODE = 0600;

QString failure_text(ProtectFailure failure)
{
    return QString::fromUtf8(failure == ProtectFailure::no_private_key ? PROTECT_NO_PRIVATE_KEY
                                                                        : PROTECT_NOT_UNLOCKED);
}

[[noreturn]] void fail_protect(ProtectFailure failure)
{
    throw ProtectError(failure);
}

// Wipes the key's bytes when it goes out of scope.
class KeyBytes {
public:
    KeyBytes() : bytes_(KEY_BYTES, '\0') {}
    ~KeyBytes() { sodium_memzero(bytes_.data(), std::size_t(bytes_.size())); }
    KeyBytes(const KeyBytes&) = delete;
    KeyBytes& operator=(const KeyBytes&) = delete;
    unsigned char* data() { return reinterpret_cast<unsigned char*>(bytes_.data()); }
    // Do not keep a copy of this array: QByteArray shares storage until written, so the destructor
    // would detach and wipe its own duplicate while the copy kept the key.
    QByteArray& bytes() { return bytes_; }

private:
    QByteArray bytes_;
};

bool private_to(const struct stat& info, uid_t owner)
{
    // 077 covers every group and other permission: 0600 and 0400 pass, 0640 does not.
    return info.st_uid == owner && (info.st_mode & 077) == 0;
}

// The key's folder, made private when new and tightened when it is ours but
// too open; one another user could reach into is refused.
void prepare_folder(const QString& folder, uid_t owner)
{
    try {
        make_private_folder(folder, owner);
    } catch (const SystemFailure&) {
        // Translated so that callers of protect meet one error type for an unusable key, whether
        // its folder or its file is at fault.
        fail_protect(ProtectFailure::no_private_key);
    }
}

// Reads the key; false when there is none yet. A key that is not a plain
// file of the right length, private to its owner, is refused, never replaced.
bool read_key(const QString& path, uid_t owner, KeyBytes& key)
{
    FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.valid()) {
        // Only ENOENT means there is no key yet. A symlink fails to open with ELOOP because of
        // O_NOFOLLOW and is refused below, as is a file that cannot be read.
        if (errno == ENOENT)
            return false;
        fail_protect(ProtectFailure::no_private_key);
    }
    struct stat info {};
    // These checks use the descriptor, so the file examined is the same one that is read, even if
    // the name changes meanwhile.
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || !private_to(info, owner)
        || info.st_size != KEY_BYTES)
        fail_protect(ProtectFailure::no_private_key);
    qsizetype done = 0;
    while (done < KEY_BYTES) {
        const ssize_t got = ::read(file.get(), key.data() + done, std::size_t(KEY_BYTES - done));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the file ended early, for instance because it shrank after the size check; a
        // partial key is never used.
        if (got <= 0)
            fail_protect(ProtectFailure::no_private_key);
        done += got;
    }
    return true;
}

// The existing key, or a new one published exclusively: when two first uses
// race, the one whose link loses reads the winner's key.
void load_key(const ProtectKeyPlace& place, bool may_create, KeyBytes& key)
{
    if (read_key(place.path, place.owner, key))
        return;
    // A new key could not open a blob sealed under an earlier one, so opening without a key fails
    // here and leaves nothing on disk.
    if (!may_create)
        fail_protect(ProtectFailure::not_unlocked);
    prepare_folder(QFileInfo(place.path).absolutePath(), place.owner);
    KeyBytes fresh;
    crypto_aead_xchacha20poly1305_ietf_keygen(fresh.data());
    const int error = publish_exclusive(place.path, fresh.bytes(), KEY_FILE_MODE);
    if (error != 0 && error != EEXIST)
        fail_protect(ProtectFailure::no_private_key);
    // The key is read back instead of taken from fresh, so both sides of a race end with the one
    // on disk, and a newly written file passes the same checks as an old one.
    if (!read_key(place.path, place.owner, key))
        fail_protect(ProtectFailure::no_private_key);
}

QByteArray associated_data(const QByteArray& entropy)
{
    // The entropy is authenticated but not stored in the blob, so opening needs exactly the bytes
    // that were given when sealing.
    return entropy + QByteArray(1, BLOB_VERSION);
}

const unsigned char* unsigned_bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

QByteArray seal(const QByteArray& data, const QByteArray& entropy, KeyBytes& key)
{
    const QByteArray extra = associated_data(entropy);
    // Ten bytes of data make a blob of 1 + 24 + 10 + 16 = 51 bytes.
    QByteArray blob(1 + NONCE_BYTES + data.size() + TAG_BYTES, '\0');
    blob[0] = BLOB_VERSION;
    auto* nonce = reinterpret_cast<unsigned char*>(blob.data() + 1);
    // A nonce must not repeat under the same key; a fresh random one per blob also makes equal
    // data seal to different bytes.
    randombytes_buf(nonce, std::size_t(NONCE_BYTES));
    unsigned long long sealed = 0;
    if (crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + NONCE_BYTES, &sealed, unsigned_bytes(data),
                                                   std::size_t(data.size()), unsigned_bytes(extra),
                                                   std::size_t(extra.size()), nullptr, nonce, key.data())
        != 0)
        fail_protect(ProtectFailure::not_unlocked);
    return blob;
}

QByteArray open_blob(const QByteArray& blob, const QByteArray& entropy, KeyBytes& key)
{
    // The smallest valid blob is 41 bytes, which holds empty data. Testing the size first keeps
    // blob[0] in range and the sizes computed below from going negative.
    if (blob.size() < 1 + NONCE_BYTES + TAG_BYTES || blob[0] != BLOB_VERSION)
        fail_protect(ProtectFailure::not_unlocked);
    const QByteArray extra = associated_data(entropy);
    const unsigned char* nonce = unsigned_bytes(blob) + 1;
    const qsizetype sealed_size = blob.size() - 1 - NONCE_BYTES;
    // For a 51-byte blob, sealed_size is 26, and taking off the 16-byte tag leaves 10 bytes of
    // data.
    QByteArray data(sealed_size - TAG_BYTES, '\0');
    unsigned long long opened = 0;
    // Decryption verifies the tag, so a wrong key, different entropy and an altered blob all end
    // in the same failure.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(data.data()), &opened, nullptr,
                                                   nonce + NONCE_BYTES, std::size_t(sealed_size), unsigned_bytes(extra),
                                                   std::size_t(extra.size()), nonce, key.data())
        != 0)
        fail_protect(ProtectFailure::not_unlocked);
    return data;
}

}  // namespace

ProtectError::ProtectError(ProtectFailure failure)
    : UserError(failure_text(failure))
    , failure_(failure)
{
}

ProtectKeyPlace ProtectKeyPlace::of_current_user()
{
    return {QDir(local_app_data_folder()).filePath(QStringLiteral("Corvane/user-protect.key")), ::geteuid()};
}

QByteArray protect(const QByteArray& data, bool decrypt, const QByteArray& entropy)
{
    return protect_at(ProtectKeyPlace::of_current_user(), data, decrypt, entropy);
}

QByteArray protect_at(const ProtectKeyPlace& place, const QByteArray& data, bool decrypt, const QByteArray& entropy)
{
    // Initialised once, even when threads race here, and the result is kept for later calls.
    // sodium_init returns 1 when the library was already set up, hence the test for zero or more.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        fail_protect(ProtectFailure::not_unlocked);
    KeyBytes key;
    load_key(place, !decrypt, key);
    return decrypt ? open_blob(data, entropy, key) : seal(data, entropy, key);
}

}  // namespace cvn::platform
