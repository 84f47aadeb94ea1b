/*
 * Names, reads, checks, applies and writes the small JSON file that carries folder variables to a
 * later start. The reading path runs through restore_startup_profile: profile_file names the file,
 * read_own_file returns its bytes after checking the open descriptor, and the parsed object is
 * checked by key and then by value before the environment changes. The writing path is two
 * separate calls, profile_bytes to build the text and write_startup_profile to store it. Both
 * paths share PROFILE_KEYS, so a key outside that list is neither written nor accepted.
 */
#include "cvn/platform/startup_profile.h"

#include "cvn/platform/ascii_json.h"
#include "cvn/platform/bounded_read.h"
#include "cvn/platform/file_descriptor.h"
#include "cvn/platform/system_failure.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cvn::platform {
namespace {

// A profile holds two paths; anything near this size is not one.
constexpr qint64 MAX_PROFILE_BYTES = 64 * 1024;
// Sixteen hex digits keep the first 8 of the hash's 32 bytes.
constexpr int PROFILE_HASH_DIGITS = 16;

QString cannot_read(const QString& path, int error_number)
{
    return QStringLiteral("Cannot read the startup profile %1: %2").arg(path, system_error_text(error_number));
}

// The file's bytes, read through one descriptor that was checked first, so a
// file swapped after the check is never the one read. Opened without waiting,
// since a pipe under the profile's name would block the start for good.
QByteArray read_own_file(const QString& path)
{
    // O_NOFOLLOW makes the open fail when the last part of the path is a link.
    const FileDescriptor file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid())
        throw StartupProfileError(cannot_read(path, errno));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        throw StartupProfileError(cannot_read(path, errno));
    if (!S_ISREG(status.st_mode))
        throw StartupProfileError(QStringLiteral("The startup profile %1 is not a regular file.").arg(path));
    if (status.st_uid != ::geteuid())
        throw StartupProfileError(QStringLiteral("The startup profile %1 does not belong to this user.").arg(path));
    // Others may read the file: mode 0644 passes, 0664 is refused.
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw StartupProfileError(QStringLiteral("The startup profile %1 can be changed by other users.").arg(path));
    const BoundedRead read = read_to_end(file.get(), MAX_PROFILE_BYTES);
    if (read.error != 0)
        throw StartupProfileError(cannot_read(path, read.error));
    if (read.too_large)
        throw StartupProfileError(QStringLiteral("Invalid startup profile"));
    return read.bytes;
}

bool is_profile_key(const QString& key)
{
    for (const char* allowed : PROFILE_KEYS) {
        if (key == QLatin1String(allowed))
            return true;
    }
    return false;
}

// The round trip through UTF-8 finds a lone surrogate, which toUtf8() replaces, so the text
// decoded back differs.
bool is_profile_path(const QJsonValue& value)
{
    if (!value.isString())
        return false;
    const QString path = value.toString();
    // Absolute means "/" first here (QDir would take a ":/" resource too); the
    // environment cannot hold a NUL, nor a lone surrogate any file name.
    return path.startsWith(u'/') && !path.contains(QChar(0)) && QString::fromUtf8(path.toUtf8()) == path;
}

}  // namespace

QString profile_file(const QString& executable)
{
    const QFileInfo program(executable);
    const QString resolved = program.canonicalFilePath();
    // canonicalFilePath() is empty when the program does not exist; the absolute path then stands
    // in, its links unresolved.
    const QString folder = QFileInfo(resolved.isEmpty() ? program.absoluteFilePath() : resolved).absolutePath();
    const QByteArray home = qEnvironmentVariable("HOME").toUtf8();
    const QByteArray digest = QCryptographicHash::hash(home, QCryptographicHash::Sha256).toHex();
    return folder + QStringLiteral("/startup-profile-%1.json").arg(QString::fromLatin1(digest.left(PROFILE_HASH_DIGITS)));
}

void restore_startup_profile(QByteArrayList& arguments, const QString& executable)
{
    // The flag must be a whole argument: "--startup-profile=x" does not match.
    const qsizetype flag = arguments.indexOf(QByteArray(PROFILE_FLAG));
    if (flag < 0)
        return;
    const QString path = profile_file(executable);
    const QByteArray bytes = read_own_file(path);
    QJsonParseError parse_error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse_error);
    if (parse_error.error != QJsonParseError::NoError)
        throw StartupProfileError(
            QStringLiteral("The startup profile %1 is not valid JSON: %2").arg(path, parse_error.errorString()));
    if (!document.isObject())
        throw StartupProfileError(QStringLiteral("Invalid startup profile"));
    const QJsonObject profile = document.object();
    for (auto entry = profile.begin(); entry != profile.end(); ++entry) {
        if (!is_profile_key(entry.key()))
            throw StartupProfileError(QStringLiteral("Invalid startup profile"));
    }
    for (auto entry = profile.begin(); entry != profile.end(); ++entry) {
        if (!is_profile_path(entry.value()))
            throw StartupProfileError(QStringLiteral("Invalid startup profile path"));
    }
    // Starts only after both checks have gone through the whole object, so a bad last entry leaves
    // the environment as it was. A key the profile lacks keeps its present value.
    for (auto entry = profile.begin(); entry != profile.end(); ++entry)
        qputenv(entry.key().toLatin1().constData(), QFile::encodeName(entry.value().toString()));
    // Removed last, so a profile that throws leaves the arguments unchanged.
    arguments.removeAt(flag);
}

QByteArray profile_bytes(const QProcessEnvironment& environment)
{
    QByteArray out = "{";
    bool first = true;
    for (const char* key : PROFILE_KEYS) {
        const QString value = environment.value(QLatin1String(key));
        if (value.isEmpty())
            continue;
        // The comma depends on what was already written, not on the key's position; with neither
        // variable set the result is {}.
        if (!first)
            out += ", ";
        first = false;
        out += ascii_json_string(QLatin1String(key));
        out += ": ";
        out += ascii_json_string(value);
    }
    return out + '}';
}

void write_startup_profile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    const auto failed = [&path](const QString& why) {
        return StartupProfileError(QStringLiteral("Cannot write the startup profile %1: %2").arg(path, why));
    };
    if (!file.open(QIODevice::WriteOnly))
        throw failed(file.errorString());
    // The mode is set on the temporary file before any byte is written, so the profile already has
    // 0600 when it appears under its name.
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0)
        throw failed(system_error_text(errno));
    // A short write skips commit(), which leaves a file already at the path untouched.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw failed(file.errorString());
}

}  // namespace cvn::platform
