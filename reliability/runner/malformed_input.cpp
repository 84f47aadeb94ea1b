// Malformed input, one table per source, each row answered with a clear
// error or its defaults, and nothing written: preferences files, ".env"
// files, S3 answers to the listing of a download, object keys that would
// leave the chosen folder or cannot be names on this disk, and the
// calculator's fuzz set of expressions, ZIP archives that are damaged or
// would write outside the folder they are extracted into, from the local
// disk and from the built-in cloud.
#include "campaign_table.h"
#include "malformed_archive_rows.h"
#include "peak_resident.h"
#include "cvn/cloud/dotenv.h"
#include "cvn/preferences.h"
#include "storage/zip/archive_extraction.h"
#include "support/fixtures/expression_fuzz.h"
#include "support/fixtures/malformed_archives.h"
#include "support/fixtures/scoped_environment.h"
#include "support/fixtures/temp_tree.h"
#include "support/s3/s3_test_server.h"
#include "transfer_stage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <iterator>
#include <memory>
#include <stdexcept>

namespace cvn::reliability {
namespace {

using test::TransferSide;

// A file that cannot be opened reads as empty, the same as a file with no bytes. A caller
// comparing against non-empty bytes therefore sees a lost file as a mismatch.
QByteArray read_all(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_all(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // `write` may take fewer bytes than it was given, so the count is compared too. The throw
    // stops the case before it can judge a fixture that was never fully there.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the fixture " + path.toStdString());
}

// Gathers the loaded texts that the NUL check in `preferences_row` walks through. A text left out
// here is not checked, so a new path, label or id in `Preferences` has to be added to this list.
QStringList texts_of(const Preferences& preferences)
{
    QStringList texts{preferences.offline_backup_root, preferences.color_preset};
    for (const ManualLocation& location : preferences.manual_locations)
        texts << location.label << location.root;
    for (const PaneRecord& pane : preferences.last_panes)
        texts << pane.location_id << pane.root << pane.path;
    texts << preferences.tallyo_history;
    return texts;
}

// A preferences file, loaded. Whatever its bytes, the load keeps them (as
// the file or moved aside, then with a notice), writes nothing else, and
// lets no NUL into a text; `loads` checks what a readable row must give.
Case preferences_row(const QString& name, QByteArray bytes, std::function<bool(const Preferences&)> loads = {})
{
    // The lambda owns copies of the name, the bytes and the check, because it runs after the table
    // function that built them has returned.
    return {QStringLiteral("preferences: ") + name, [name, bytes, loads](Findings& found) {
                QTemporaryDir folder;
                const QString path = folder.filePath(QStringLiteral("preferences.json"));
                write_all(path, bytes);
                // Constructing `Preferences` does the load; everything after this line inspects
                // what the load left behind.
                const Preferences preferences(path);
                // An empty set-aside path means the file stayed where it was. Otherwise the
                // original bytes must be found at the new place, and the old path may hold
                // anything or nothing.
                const QString kept = preferences.set_aside_path().isEmpty() ? path : preferences.set_aside_path();
                if (read_all(kept) != bytes) {
                    ++found.files_lost;
                    found.fail(QStringLiteral("the file's bytes were not kept"));
                }
                if (!preferences.set_aside_path().isEmpty() && preferences.load_notice().isEmpty())
                    found.fail(QStringLiteral("moved aside without a notice"));
                // Hidden files are listed as well, or a leftover whose name starts with a dot
                // would go unseen. The two names allowed to remain are then taken out; with
                // nothing set aside, the second name is empty and removes nothing.
                QStringList written = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
                written.removeAll(QStringLiteral("preferences.json"));
                written.removeAll(QFileInfo(preferences.set_aside_path()).fileName());
                if (!written.isEmpty())
                    found.fail(QStringLiteral("the load wrote ") + written.join(u", "));
                for (const QString& text : texts_of(preferences)) {
                    if (text.contains(QChar(0)))
                        found.fail(QStringLiteral("a NUL reached a loaded text"));
                }
                // Rows without a `loads` check, such as the plain nested arrays, may end in
                // defaults or in loaded values; for them only the general checks above count.
                if (loads && !loads(preferences))
                    found.fail(QStringLiteral("a readable row did not load as it should"));
            }};
}

// Planted as a value in the \".env\" fixtures, so that finding it in a problem text proves that
// part of a line was quoted.
constexpr char SECRET[] = "s3cr3t-never-shown";

// A ".env" file, merged into an environment without the account's variables.
// No problem may quote a line; `expect` checks what the merge must give.
Case dotenv_row(const QString& name, QByteArray bytes, std::function<QString(const cloud::DotenvMerge&)> expect)
{
    return {QStringLiteral(".env: ") + name, [bytes, expect](Findings& found) {
                QTemporaryDir folder;
                write_all(folder.filePath(QString::fromLatin1(cloud::DOTENV_FILE_NAME)), bytes);
                test::ScopedEnvironment environment;
                // The checks read the result of the merge back from the process environment. A
                // value already set on this machine would otherwise be taken for one that came
                // from the file.
                for (const char* variable : {"B2_ENDPOINT", "B2_KEY_ID", "B2_APP_KEY", "CLOUD_USERNAME"})
                    environment.unset(variable);
                const cloud::DotenvMerge merge = cloud::merge_dotenv({folder.path()});
                for (const QString& problem : merge.problems) {
                    if (problem.contains(QLatin1String(SECRET)))
                        found.fail(QStringLiteral("a problem quotes a secret"));
                }
                // `expect` returns the text of what is wrong, or an empty string when the row
                // passes. It has to run here, while `environment` is still in scope, because it
                // looks at the variables.
                const QString wrong = expect(merge);
                if (!wrong.isEmpty())
                    found.fail(wrong);
                // The one file allowed is the fixture itself; hidden files count because the
                // listing asks for them.
                if (QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size() != 1)
                    found.fail(QStringLiteral("the merge wrote a file"));
            }};
}

QString variable(const char* name)
{
    return qEnvironmentVariable(name);
}

// For rows where a bad line must be both reported and without effect. It asks whether the variable
// is set at all, not what it holds, so one set to an empty value fails too.
QString expect_problem_and_unset(const cloud::DotenvMerge& merge, const char* name)
{
    if (merge.problems.isEmpty())
        return QStringLiteral("no problem reported");
    if (qEnvironmentVariableIsSet(name))
        return QStringLiteral("%1 was set from a bad line").arg(QString::fromLatin1(name));
    return {};
}

std::vector<Case> preferences_rows()
{
    const QByteArray valid = R"({"onboarding_completed": true, "dark_mode": true, "color_preset": "forest"})";
    const auto is_valid = [](const Preferences& p) { return p.completed && p.dark_mode && p.color_preset == "forest"; };
    // Looks at the two flags that `valid` turns on, so a row that took over even part of a refused
    // file shows up as a flag that is true.
    const auto defaults = [](const Preferences& p) { return !p.completed && !p.dark_mode; };
    QByteArray at_limit = valid;
    // The spaces go in just after the opening brace, where JSON allows white space, so the content
    // stays readable. `valid` has 75 bytes; with the limit of 65,536 that the row's name gives,
    // 65,461 spaces bring the file exactly to it.
    at_limit.insert(1, QByteArray(MAX_PREFERENCES_BYTES - valid.size(), ' '));
    QByteArray over_limit = at_limit;
    // One more space leaves the JSON as valid as before, so size is the only reason to refuse this
    // file. Together the two rows pin the limit to the byte.
    over_limit.insert(1, ' ');
    constexpr int DEPTH = 100000;
    // The truncated row keeps 37 of the 75 bytes and ends inside the key `dark_mode`. The first
    // flag is complete and true by then, yet must not be taken over. The raw NUL is appended as a
    // character because a plain literal would end at it.
    return {
        preferences_row("truncated", valid.left(valid.size() / 2), defaults),
        preferences_row("empty", {}, defaults),
        preferences_row("a byte-order mark", "\xEF\xBB\xBF" + valid, is_valid),
        preferences_row("wrong types",
                        R"({"onboarding_completed": "yes", "dark_mode": 1, "window_size": "big", "manual_locations": 5,
                            "last_panes": [], "hidden_locations": {"a": 1}, "tallyo_history": [1, 2]})",
                        defaults),
        preferences_row("65,536 bytes", at_limit, is_valid),
        preferences_row("65,537 bytes", over_limit, defaults),
        preferences_row("arrays nested 100,000 deep", QByteArray(DEPTH, '[') + QByteArray(DEPTH, ']')),
        preferences_row("objects nested 100,000 deep",
                        QByteArray("{\"a\":").repeated(DEPTH) + "1" + QByteArray(DEPTH, '}')),
        preferences_row("a key's value nested 100,000 deep",
                        "{\"last_panes\": " + QByteArray(DEPTH, '[') + QByteArray(DEPTH, ']') + "}", defaults),
        preferences_row("NUL in paths",
                        R"({"offline_backup_root": "/tmp/a\u0000b",
                            "manual_locations": [{"label": "x", "root": "/tmp/x\u0000y"}],
                            "last_panes": {"left": {"location_id": "local", "backend": "local", "root": "/",
                                                    "path": "/tmp/p\u0000q"}}})"),
        preferences_row("a raw NUL byte", QByteArray("{\"offline_backup_root\": \"/tmp/a") + '\0' + "b\"}"),
        preferences_row("bytes that are not UTF-8", "{\"color_preset\": \"\xff\xfe\"}", defaults),
        preferences_row("a top-level array", "[1, 2, 3]", defaults),
        preferences_row("a huge number", R"({"window_size": [1e999, 99999999999999999999999]})", defaults),
    };
}

std::vector<Case> dotenv_rows()
{
    const QByteArray secret = QByteArray("B2_APP_KEY=") + SECRET + "\n";
    // In the row of 1 MiB the secret stands on a good line after the oversized one and must still
    // not be set. The byte-order mark is a literal of its own because a `\x` escape takes in every
    // hex digit that follows, and would swallow the `B2` of the key.
    return {
        dotenv_row("garbage lines", "%%%garbage\n=novalue\n" + secret + "'unclosed\n",
                   [](const cloud::DotenvMerge& merge) {
                       // Only the report is required here; whether the good line between the bad
                       // ones was applied is left open.
                       return merge.problems.isEmpty() ? QStringLiteral("no problem reported") : QString();
                   }),
        dotenv_row("a byte-order mark", "\xEF\xBB\xBF" "B2_KEY_ID=key-id\n",
                   [](const cloud::DotenvMerge&) {
                       // If the mark stayed attached to the first key, the name would be a
                       // different one and `B2_KEY_ID` would remain unset.
                       return variable("B2_KEY_ID") == "key-id" ? QString() : QStringLiteral("the first key was lost");
                   }),
        dotenv_row("a line of 1 MiB", "B2_KEY_ID=" + QByteArray(MiB, 'k') + "\n" + secret,
                   [](const cloud::DotenvMerge& merge) { return expect_problem_and_unset(merge, "B2_APP_KEY"); }),
        dotenv_row("a value that is not UTF-8", "B2_APP_KEY=" + QByteArray(SECRET) + "\xff\xfe\n",
                   [](const cloud::DotenvMerge& merge) { return expect_problem_and_unset(merge, "B2_APP_KEY"); }),
        dotenv_row("a key that is not UTF-8", "B2_\xff=" + QByteArray(SECRET) + "\n",
                   [](const cloud::DotenvMerge& merge) {
                       // The bad key gives no variable name to look up, so a reported problem is
                       // all that can be asked; `dotenv_row` still checks that it does not quote
                       // the value.
                       return merge.problems.isEmpty() ? QStringLiteral("no problem reported") : QString();
                   }),
        dotenv_row("a NUL byte", QByteArray("B2_KEY_ID=ab") + '\0' + "cd\n",
                   [](const cloud::DotenvMerge& merge) { return expect_problem_and_unset(merge, "B2_KEY_ID"); }),
    };
}

// The value of one parameter of a raw query, decoded.
std::string query_value(const std::string& query, const std::string& name)
{
    // The name is matched together with its `=`, so a longer parameter name that begins the same
    // way is passed over. From `list-type=2&prefix=a%2Fb`, asking for `prefix` drops 7 characters
    // and decodes the rest to `a/b`. A missing parameter gives an empty string.
    for (const QString& pair : QString::fromStdString(query).split(u'&')) {
        if (pair.startsWith(QString::fromStdString(name) + '='))
            return QUrl::fromPercentEncoding(pair.mid(int(name.size()) + 1).toUtf8()).toStdString();
    }
    return {};
}

// A listing of the asked prefix naming the tree's two objects, the first of
// this size.
std::string listing_with_size(const std::string& query, const std::string& size)
{
    // Echoing the prefix that was asked for keeps both keys inside the requested tree, so the size
    // stays the only thing wrong with the answer. The size is passed as text because some rows
    // need numbers that no 64-bit integer can hold.
    const std::string prefix = query_value(query, "prefix");
    const auto entry = [&prefix](const std::string& name, const std::string& bytes) {
        return "<Contents><Key>" + prefix + name + "</Key><Size>" + bytes + "</Size><ETag>\"0\"</ETag>"
            + "<LastModified>2026-01-01T00:00:00.000Z</LastModified></Contents>";
    };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Name>vault</Name><Prefix>" + prefix
        + "</Prefix><KeyCount>2</KeyCount><MaxKeys>1000</MaxKeys><IsTruncated>false</IsTruncated>"
        + entry("f0.bin", size) + entry("sub/f1.bin", "1000") + "</ListBucketResult>";
}

std::string entity_bomb()
{
    std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol0 \"lol\">";
    // Each level is ten references to the level below. `lol0` is 3 characters, so after nine
    // levels `lol9` stands for 3 × 10^9 characters, while the document itself stays under 1 KiB.
    // The harm comes only from a reader that expands the entities.
    for (int level = 1; level < 10; ++level) {
        doc += "<!ENTITY lol" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i)
            doc += "&lol" + std::to_string(level - 1) + ";";
        doc += "\">";
    }
    return doc + "]><ListBucketResult><Name>&lol9;</Name><IsTruncated>false</IsTruncated></ListBucketResult>";
}

std::vector<Case> answer_rows(const std::shared_ptr<TransferStage>& stage)
{
    using Body = std::function<std::string(const std::string&)>;
    // The text before the first `<Contents>` is at least 168 bytes long, so a cut at 120 leaves an
    // unclosed root and no object. 9223372036854775808 is 2^63, one more than a signed 64-bit
    // integer holds; the row of twenty nines is past the unsigned range as well.
    const std::vector<std::pair<QString, Body>> bodies{
        {"truncated XML", [](const std::string& q) { return listing_with_size(q, "3").substr(0, 120); }},
        {"an entity-expansion bomb", [](const std::string&) { return entity_bomb(); }},
        {"10 MiB of white space", [](const std::string&) { return std::string(10 * MiB, ' '); }},
        {"a negative size", [](const std::string& q) { return listing_with_size(q, "-5"); }},
        {"a huge size", [](const std::string& q) { return listing_with_size(q, "99999999999999999999"); }},
        {"a size past 2^63", [](const std::string& q) { return listing_with_size(q, "9223372036854775808"); }},
    };
    std::vector<Case> rows;
    for (const auto& [name, body] : bodies) {
        TransferCase spec{.from = TransferSide::cloud, .to = TransferSide::local, .files = 2, .expect = Expect::failure};
        spec.fault = [body](const FaultScene& scene) {
            // `list-type` is a parameter of S3's ListObjectsV2 request, so the bad body is aimed
            // at listings and not at the GET of an object.
            scene.server.answer_with({.count = 1000, .method = "GET", .query_param = "list-type"}, body);
        };
        // Each row holds its own copy of `spec` and a share of `stage`, which keeps the stage
        // alive until the last row using it is gone.
        rows.push_back({QStringLiteral("S3 listing: ") + name, [stage, spec](Findings& found) { stage->run(spec, found); }});
    }
    return rows;
}

// Objects whose keys cannot become files in the chosen folder, beside the
// ordinary ones of a downloaded tree.
std::vector<Case> key_rows(const std::shared_ptr<TransferStage>& stage)
{
    // The keys are appended to `src/tree/` below the scene's prefix. Three `..` therefore climb
    // out of `tree`, out of `src` and one level more, and `/etc/escape.bin` yields a double slash,
    // with a rest that looks absolute once the tree's own part is cut off.
    const std::vector<std::pair<QString, std::string>> keys{
        {"\"..\" up to the bucket's root", "../../../escape.bin"},
        {"\"..\" as the whole name", ".."},
        {"an empty name", "sub//empty.bin"},
        {"a NUL", std::string("nul") + '\0' + "name.bin"},
        {"bytes that are not UTF-8", "bad\xff\xfe.bin"},
        // S3 takes keys up to 1,024 bytes; a name on disk ends at 255.
        {"a name of 1,000 bytes", std::string(1000, 'n')},
        {"an absolute path inside", "/etc/escape.bin"},
    };
    std::vector<Case> rows;
    // Every key is tried as a copy and as a move, which makes 14 rows of the 7 keys. Both must end
    // in failure.
    for (const auto operation : {TransferOperation::copy, TransferOperation::cut}) {
        for (const auto& [name, key] : keys) {
            TransferCase spec{.from = TransferSide::cloud, .to = TransferSide::local, .operation = operation,
                              .files = 2, .expect = Expect::failure};
            // Here the hook breaks no answer: it adds a real object, so the server lists it
            // truthfully and the key itself is the malformed input.
            spec.fault = [key](const FaultScene& scene) {
                scene.server.put_object(TransferStage::BUCKET, scene.prefix + "src/tree/" + key, "planted");
            };
            rows.push_back({QStringLiteral("object key in a download %1: %2")
                                .arg(operation == TransferOperation::cut ? "move" : "copy", name),
                            [stage, spec](Findings& found) { stage->run(spec, found); }});
        }
    }
    return rows;
}

// The calculator's fuzz set, a row per expression: a value of bounded size
// or one of its messages.
std::vector<Case> expression_rows()
{
    std::vector<std::pair<QString, QString>> texts;
    const QStringList adversarial = test::adversarial_expressions();
    for (int i = 0; i < adversarial.size(); ++i)
        texts.push_back({QStringLiteral("adversarial %1").arg(i), adversarial[i]});
    // The seeds are constants and each text is the next draw from its source, so \"random
    // characters 7\" names the same expression in every run. One extra draw in between would shift
    // every text after it.
    test::FuzzTextSource characters(test::FUZZ_CHARACTERS_SEED);
    for (int i = 0; i < test::FUZZ_RANDOM_TEXTS; ++i)
        texts.push_back({QStringLiteral("random characters %1").arg(i), characters.random_characters()});
    test::FuzzTextSource fragments(test::FUZZ_FRAGMENTS_SEED);
    for (int i = 0; i < test::FUZZ_FRAGMENT_TEXTS; ++i)
        texts.push_back({QStringLiteral("random fragments %1").arg(i), fragments.random_fragments()});
    std::vector<Case> rows;
    for (const auto& [name, text] : texts) {
        rows.push_back({QStringLiteral("calculator: ") + name, [text](Findings& found) {
                            // An empty `fault` is a pass, and that covers a proper error message
                            // from the calculator as well as a value.
                            if (const auto fault = test::check_expression(text).fault)
                                found.fail(*fault);
                        }});
    }
    return rows;
}

// Extracts `archive` into the scene's destination within the case's bounds;
// the refusal's text, empty when there was none.
QString extract_bounded(const QString& archive, const QString& folder, const platform::FreeSpace& free_space,
                        Findings& found)
{
    // Created before the extraction starts, since the growth read further down is measured from
    // here.
    const PeakResident peak;
    QElapsedTimer clock;
    clock.start();
    QString error;
    try {
        extract_archive(archive, folder, {}, {}, free_space);
    } catch (const UserError& refusal) {
        // A refusal is an expected ending: its text goes back to the caller, which decides whether
        // it is the right one.
        error = refusal.message();
    } catch (const std::exception& failure) {
        // Any other exception counts as a crash. It is caught here so that the caller can still
        // check what the extraction left on disk.
        ++found.crashes;
        found.fail(QStringLiteral("a throw that is no refusal: ") + QString::fromUtf8(failure.what()));
    }
    found.ending = error.isEmpty() ? QStringLiteral("extracted") : error;
    // The bounds are judged once the extraction has returned; a slow one is reported, not
    // interrupted.
    if (clock.elapsed() > ARCHIVE_CASE_MS)
        found.fail(QStringLiteral("took %1 ms").arg(clock.elapsed()));
    if (peak.growth_mib() > ARCHIVE_CASE_MIB)
        found.fail(QStringLiteral("grew by %1 MiB").arg(peak.growth_mib()));
    found.figure = QStringLiteral("%1 ms").arg(clock.elapsed());
    return error;
}

// `kept` is compared as a whole list, order included, so it must be given in the order
// `destination_files` reports. An empty list demands an empty destination.
void check_scene(const test::ExtractionScene& scene, const QStringList& kept, Findings& found)
{
    for (const QString& harm : scene.harm())
        found.fail(harm);
    if (scene.destination_files() != kept)
        found.fail(QStringLiteral("the destination holds ") + scene.destination_files().join(u", "));
}

// Each malformed archive extracted from the local disk: its exact refusal,
// the destination holding only what came before it, the sentinel folder
// beside it untouched, no link made, no part file left.
std::vector<Case> archive_rows()
{
    std::vector<Case> rows;
    for (const test::MalformedArchive& archive : test::malformed_archives()) {
        rows.push_back({QStringLiteral("ZIP archive: ") + archive.case_name, [archive](Findings& found) {
                            const test::ExtractionScene scene(archive.bytes);
                            const QString error = extract_bounded(scene.archive(), scene.destination(),
                                                                  platform::system_free_space, found);
                            // The text must match exactly, so an archive refused for the wrong
                            // reason fails its row as surely as one that was extracted.
                            if (error != archive.error)
                                found.fail(QStringLiteral("ended \"%1\", not \"%2\"").arg(error, archive.error));
                            check_scene(scene, archive.kept, found);
                        }});
    }
    // 1 GiB of zeros deflates within the ceiling; a disk with less room
    // refuses it before the first byte.
    rows.push_back({QStringLiteral("ZIP archive: 1 GiB of zeros into less free space"), [](Findings& found) {
                        // The archive is built when the case runs, not when the table is made.
                        const test::ExtractionScene scene(gigabyte_of_zeros_zip());
                        // Claims 512 MiB whatever the real disk has, half of what the zeros need
                        // once inflated. The row accepts any refusal text, as only an empty one
                        // means the extraction went through.
                        const auto small_disk = [](const QString&) { return SMALL_DISK_BYTES; };
                        if (extract_bounded(scene.archive(), scene.destination(), small_disk, found).isEmpty())
                            found.fail(QStringLiteral("extracted into too little room"));
                        check_scene(scene, {}, found);
                    }});
    return rows;
}

}  // namespace

Campaign malformed_input_campaign()
{
    // The generator goes unused: every row is fixed, so a run's seed does not change this
    // campaign.
    return {QStringLiteral("malformed"), QStringLiteral("6 malformed input"), [](QRandomGenerator&) {
                auto stage = std::make_shared<TransferStage>();
                std::vector<Case> cases;
                // The elements of a braced list are const, so each table is copied into the loop
                // variable and its rows are moved out of that copy. The cases keep the order in
                // which the tables are listed.
                for (std::vector<Case> table : {preferences_rows(), dotenv_rows(), answer_rows(stage), key_rows(stage),
                                                 archive_rows(), cloud_archive_rows(), expression_rows()})
                    std::move(table.begin(), table.end(), std::back_inserter(cases));
                return cases;
            }};
}

}  // namespace cvn::reliability
