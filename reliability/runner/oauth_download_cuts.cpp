// Downloads of each OAuth drive cut: the connection closed before any answer,
// or the body stopping short of its declared length after a seeded number of
// bytes. The cut download must fail as interrupted with nothing at the
// target's name (or the older file there untouched) and no part file beside
// it; the same download retried must then arrive whole.
#include "oauth_cases.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace cvn::reliability {
namespace {

constexpr int SEEDED_CUTS = 4;
constexpr std::chrono::seconds CALL_LIMIT{30};
const QByteArray OLDER = "the older copy, which a failed download must leave as it is";
const QString TARGET = QStringLiteral("copy.bin");

struct Cut {
    OAuthKind kind;
    qint64 size;
    // None: the connection closed before the answer.
    std::optional<qint64> sent;
    bool older;
};

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What is in the folder besides the target; counted as part files.
void check_folder(const QDir& folder, Findings& found)
{
    QStringList left = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.removeOne(TARGET);
    if (left.isEmpty())
        return;
    found.part_files += int(left.size());
    found.fail(QStringLiteral("left beside the target: ") + left.join(u", "));
}

void run_cut(OAuthStage& stage, const Cut& cut, Findings& found)
{
    test::OAuthTestServers& servers = stage.servers(cut.kind);
    const QString path = OAuthStage::file_path(cut.size);
    QTemporaryDir folder;
    const QString target = folder.filePath(TARGET);
    if (cut.older) {
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(OLDER) != OLDER.size())
            throw std::runtime_error("cannot write the older copy");
    }
    servers.clear_faults();
    if (cut.sent)
        servers.short_body({.kind = cut.kind, .api = test::OAuthApi::download}, std::size_t(*cut.sent));
    else  // a reused connection closed unanswered is tried once more on a new one
        servers.drop_connection({.kind = cut.kind, .api = test::OAuthApi::download, .count = 2});
    const std::unique_ptr<StorageProvider> provider = stage.provider(cut.kind);

    const auto download = [&](const OperationContext& context) { provider->download_file(path, target, context); };
    expect_failure(call_end(download, CALL_LIMIT), INTERRUPTED, OFFLINE, found);
    const bool present = QFile::exists(target);
    if (cut.older ? file_bytes(target) != OLDER : present) {
        ++found.half_written;
        found.fail(cut.older ? QStringLiteral("the older copy changed") : QStringLiteral("a file at the target's name"));
    }
    check_folder(QDir(folder.path()), found);

    servers.clear_faults();
    const CallEnd retry = call_end(download, CALL_LIMIT);
    if (!retry.succeeded) {
        found.fail(QStringLiteral("the retry ended ") + retry.describe());
        return;
    }
    const QByteArray digest = QCryptographicHash::hash(file_bytes(target), QCryptographicHash::Sha256).toHex();
    if (digest != servers.sha256_of(cut.kind, path)) {
        ++found.half_written;
        found.fail(QStringLiteral("the retried download's SHA-256 differs from the file's"));
    }
    check_folder(QDir(folder.path()), found);
}

QString cut_name(const Cut& cut)
{
    const QString where = cut.sent ? QStringLiteral("cut after %1 B").arg(*cut.sent)
                                   : QStringLiteral("connection closed before the answer");
    return QStringLiteral("%1 download of %2 B, %3, %4")
        .arg(QLatin1String(kind_label(cut.kind)))
        .arg(cut.size)
        .arg(where, cut.older ? QStringLiteral("over an older file") : QStringLiteral("onto no file"));
}

}  // namespace

std::vector<Case> download_cut_cases(const std::shared_ptr<OAuthStage>& stage, QRandomGenerator& random)
{
    std::vector<Case> cases;
    for (const OAuthKind kind : OAUTH_KINDS) {
        for (const qint64 size : DOWNLOAD_SIZES) {
            std::vector<std::optional<qint64>> cuts{std::nullopt, qint64(0), size - 1};
            for (int i = 0; i < SEEDED_CUTS; ++i)
                cuts.push_back(qint64(random.bounded(quint32(size))));
            for (const std::optional<qint64>& sent : cuts) {
                const Cut cut{kind, size, sent, random.bounded(2) == 1};
                cases.push_back({cut_name(cut), [stage, cut](Findings& found) { run_cut(*stage, cut, found); }});
            }
        }
    }
    return cases;
}

}  // namespace cvn::reliability
