// Broken start-up profiles: a start with the profile flag over files that are
// damaged, of the wrong kind or seeded mutations of a good one. Each start
// runs in a child process under an alarm, so a hang is caught as one; it must
// either apply a valid profile whole (every value an absolute path, the flag
// gone) or refuse it with a message, leaving the environment and the command
// line as they were.
#include "campaign_table.h"
#include "cvn/platform/startup_profile.h"
#include "support/fixtures/child_process.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace cvn::reliability {
namespace {

// Far past what reading a few bytes takes, even under the sanitizers.
constexpr unsigned START_LIMIT_SECONDS = 5;
constexpr int MUTATION_CASES = 400;
const QByteArray GOOD = "{\"LOCALAPPDATA\": \"/home/ann/M\\u00fcller\", \"CVN_PREFERENCES_PATH\": \"/home/ann/p.json\"}";
const QByteArrayList COMMAND_LINE = {"corvane", "--startup-profile", "--x"};

enum Outcome : int {
    applied = 0,
    refused = 1,
    environment_touched = 10,
    command_line_touched = 11,
    applied_wrongly = 12,
    other_throw = 13,
    silent_refusal = 14,
};

// How the profile file of the case is made.
using Plant = std::function<void(const QString& profile)>;

void write_bytes(const QString& path, const QByteArray& bytes, mode_t mode = 0600)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the fixture " + path.toStdString());
    file.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

Plant bytes_of(QByteArray bytes, mode_t mode = 0600)
{
    return [bytes, mode](const QString& profile) { write_bytes(profile, bytes, mode); };
}

// What a valid profile must have done: each of its values, absolute, in place.
bool applied_whole(const QString& profile)
{
    QFile file(profile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (auto entry = object.begin(); entry != object.end(); ++entry) {
        const QString value = entry.value().toString();
        if (!value.startsWith(u'/') || qEnvironmentVariable(entry.key().toLatin1().constData()) != value)
            return false;
    }
    return true;
}

int start_in_child(const QString& program, const QString& profile)
{
    ::alarm(START_LIMIT_SECONDS);
    ::setenv("LOCALAPPDATA", "/before", 1);
    ::setenv("CVN_PREFERENCES_PATH", "/before.json", 1);
    QByteArrayList arguments = COMMAND_LINE;
    try {
        platform::restore_startup_profile(arguments, program);
    } catch (const platform::StartupProfileError& error) {
        if (error.message().isEmpty())
            return silent_refusal;
        if (qEnvironmentVariable("LOCALAPPDATA") != QLatin1String("/before") ||
            qEnvironmentVariable("CVN_PREFERENCES_PATH") != QLatin1String("/before.json"))
            return environment_touched;
        return arguments == COMMAND_LINE ? refused : command_line_touched;
    } catch (...) {
        return other_throw;
    }
    const QByteArrayList expected = {"corvane", "--x"};
    return arguments == expected && applied_whole(profile) ? applied : applied_wrongly;
}

Case profile_row(const QString& name, Plant plant, bool must_refuse = true)
{
    return {QStringLiteral("profile: ") + name, [plant, must_refuse](Findings& found) {
                QTemporaryDir folder;
                const QString program = folder.filePath(QStringLiteral("corvane"));
                const QString profile = platform::profile_file(program);
                plant(profile);
                const int outcome = test::exit_code_of([&] { return start_in_child(program, profile); });
                found.ending = QStringLiteral("outcome %1").arg(outcome);
                switch (outcome) {
                case applied:
                    if (must_refuse)
                        found.fail(QStringLiteral("a broken profile was applied"));
                    break;
                case refused: break;
                case environment_touched: found.fail(QStringLiteral("a refused profile changed the environment")); break;
                case command_line_touched: found.fail(QStringLiteral("a refused profile changed the command line")); break;
                case applied_wrongly: found.fail(QStringLiteral("an applied profile left a value or the flag wrong")); break;
                case silent_refusal: found.fail(QStringLiteral("a refusal without a message")); break;
                default:
                    ++found.crashes;
                    found.fail(QStringLiteral("the start hung, crashed or threw something else (%1)").arg(outcome));
                }
            }};
}

std::vector<Case> fixed_rows()
{
    std::vector<Case> rows;
    const auto add = [&rows](const char* name, Plant plant) { rows.push_back(profile_row(QLatin1String(name), plant)); };
    for (const qsizetype cut : {qsizetype(0), qsizetype(1), GOOD.size() / 2, GOOD.size() - 1})
        rows.push_back(profile_row(QStringLiteral("truncated to %1 bytes").arg(cut), bytes_of(GOOD.left(cut))));
    // An editor's byte-order mark hides nothing: the profile under it is good.
    rows.push_back(profile_row(QStringLiteral("a byte-order mark"), bytes_of("\xef\xbb\xbf" + GOOD), false));
    add("an array", bytes_of("[\"/a\"]"));
    add("null", bytes_of("null"));
    add("a third key", bytes_of("{\"LOCALAPPDATA\": \"/a\", \"PATH\": \"/bin\"}"));
    add("a relative path", bytes_of("{\"LOCALAPPDATA\": \"a\"}"));
    add("a number", bytes_of("{\"LOCALAPPDATA\": 7}"));
    add("a NUL in a value", bytes_of("{\"LOCALAPPDATA\": \"/a\\u0000b\"}"));
    add("a raw NUL", bytes_of(QByteArray("{\"LOCALAPPDATA\": \"/a\0b\"}", 24)));
    add("not UTF-8", bytes_of("{\"LOCALAPPDATA\": \"/\xc3\x28\"}"));
    add("a lone surrogate", bytes_of("{\"LOCALAPPDATA\": \"/\\ud800\"}"));
    add("nested 100,000 deep", bytes_of(QByteArray(100000, '[') + QByteArray(100000, ']')));
    add("10 MiB of white space", bytes_of(QByteArray(10 * 1024 * 1024, ' ') + GOOD));
    add("writable by the group", bytes_of(GOOD, 0660));
    add("writable by everyone", bytes_of(GOOD, 0666));
    add("a folder", [](const QString& profile) { QDir().mkdir(profile); });
    add("a pipe", [](const QString& profile) { ::mkfifo(QFile::encodeName(profile).constData(), 0600); });
    add("a link to /dev/zero", [](const QString& profile) { QFile::link(QStringLiteral("/dev/zero"), profile); });
    add("a link to itself", [](const QString& profile) { QFile::link(profile, profile); });
    add("missing", [](const QString&) {});
    rows.push_back(profile_row(QStringLiteral("control: the good profile"), bytes_of(GOOD), false));
    return rows;
}

// Seeded damage to the good profile: bytes flipped, dropped or repeated. A
// mutation may still be a valid profile (a changed letter of a path), which
// must then be applied whole.
std::vector<Case> mutation_rows(QRandomGenerator& random)
{
    std::vector<Case> rows;
    for (int i = 0; i < MUTATION_CASES; ++i) {
        QByteArray bytes = GOOD;
        const int changes = 1 + int(random.bounded(4));
        for (int c = 0; c < changes && !bytes.isEmpty(); ++c) {
            const qsizetype at = qsizetype(random.bounded(quint32(bytes.size())));
            switch (random.bounded(3)) {
            case 0: bytes[at] = char(random.bounded(256)); break;
            case 1: bytes.remove(at, 1); break;
            default: bytes.insert(at, bytes.mid(at, 1 + qsizetype(random.bounded(8))));
            }
        }
        rows.push_back(profile_row(QStringLiteral("mutation %1").arg(i), bytes_of(bytes), false));
    }
    return rows;
}

}  // namespace

Campaign startup_profiles_campaign()
{
    return {QStringLiteral("profiles"), QStringLiteral("broken start-up profiles"), [](QRandomGenerator& random) {
                std::vector<Case> cases = fixed_rows();
                std::vector<Case> mutations = mutation_rows(random);
                std::move(mutations.begin(), mutations.end(), std::back_inserter(cases));
                return cases;
            }};
}

}  // namespace cvn::reliability
