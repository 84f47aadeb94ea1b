// The preferences file: load-time validation of every key, the file-level
// refusals, the saved format and the atomic save.
#include "cvn/errors.h"
#include "cvn/preferences.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

using cvn::Preferences;

namespace {

// The top-level object of a JSON text.
QJsonObject json_object(const QByteArray& text)
{
    // fromJson reports a parse error only through this out-parameter, and a top-level array parses
    // without error, so isObject() is checked as well. The helper returns a value and cannot use
    // QVERIFY, so it ends the whole run with qFatal instead.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qFatal("not a JSON object: %s", text.constData());
    return document.object();
}

// Every key set away from its default, and the exact text save() writes for it.
void fill_sample(Preferences& preferences)
{
    // Members are listed out of order on purpose: "saved:b" before "cloud", "z" before "a", and
    // the right pane before the left. kSampleText holds them in saved order, so a byte comparison
    // of the two also proves the ordering. A new preference key needs a value here, an entry in
    // both expected texts and a line in compare_attributes().
    preferences.completed = true;
    preferences.hidden = {"saved:b", "cloud", "manual:é"};
    preferences.removed_locations = {"z", "a"};
    preferences.color_preset = "forest";
    preferences.dark_mode = true;
    preferences.window_size = QSize(1200, 800);
    preferences.window_maximized = false;
    preferences.last_panes = {{"right", {"cloud", "cloud", "Yarrow58", "bucket"}},
                              {"left", {"local", "local", "/", "home/user"}}};
    preferences.offline_backup_root = "/backup/Halvorn";
    preferences.manual_locations = {{"Fotos été", "/data/fotos"}};
    preferences.saved_locations = {{"cloud", "bucket/june"}};
    preferences.tallyo_history = {"1 + 1 = 2", "📁 folder"};
    preferences.tallyo_weekend = {4, 5};
    preferences.tallyo_rates = cvn::StoredRateSet{"2024-03-01", "2024-03-01T15:00:00+00:00",
                                                  {{"USD", "1.0850"}, {"EUR", "1"}}};
}

const QByteArray kSampleText = R"({
  "onboarding_completed": true,
  "hidden_locations": [
    "cloud",
    "manual:\u00e9",
    "saved:b"
  ],
  "removed_locations": [
    "a",
    "z"
  ],
  "color_preset": "forest",
  "dark_mode": true,
  "window_size": [
    1200,
    800
  ],
  "window_maximized": false,
  "last_panes": {
    "left": {
      "location_id": "local",
      "backend": "local",
      "root": "/",
      "path": "home/user"
    },
    "right": {
      "location_id": "cloud",
      "backend": "cloud",
      "root": "Yarrow58",
      "path": "bucket"
    }
  },
  "offline_backup_root": "/backup/Halvorn",
  "manual_locations": [
    {
      "label": "Fotos \u00e9t\u00e9",
      "root": "/data/fotos"
    }
  ],
  "saved_locations": [
    {
      "backend": "cloud",
      "path": "bucket/june"
    }
  ],
  "tallyo_history": [
    "1 + 1 = 2",
    "\ud83d\udcc1 folder"
  ],
  "tallyo_weekend": [
    4,
    5
  ],
  "tallyo_rates": {
    "date": "2024-03-01",
    "retrieved_at": "2024-03-01T15:00:00+00:00",
    "rates": {
      "EUR": "1",
      "USD": "1.0850"
    }
  }
}
)";

// What save() writes for an object nobody has changed. Empty lists and objects stay on one line,
// and a window size that was never set is written as null rather than left out.
const QByteArray kDefaultText = R"({
  "onboarding_completed": false,
  "hidden_locations": [],
  "removed_locations": [],
  "color_preset": "ocean",
  "dark_mode": false,
  "window_size": null,
  "window_maximized": true,
  "last_panes": {},
  "offline_backup_root": "",
  "manual_locations": [],
  "saved_locations": [],
  "tallyo_history": [],
  "tallyo_weekend": [
    5,
    6
  ],
  "tallyo_rates": {}
}
)";

// QCOMPARE returns from this helper only, so after a mismatch the calling test carries on,
// although the failure is recorded. The path is left out because callers compare objects that
// belong to different files.
void compare_attributes(const Preferences& actual, const Preferences& expected)
{
    QCOMPARE(actual.completed, expected.completed);
    QCOMPARE(actual.hidden, expected.hidden);
    QCOMPARE(actual.removed_locations, expected.removed_locations);
    QCOMPARE(actual.color_preset, expected.color_preset);
    QCOMPARE(actual.dark_mode, expected.dark_mode);
    QCOMPARE(actual.window_size, expected.window_size);
    QCOMPARE(actual.window_maximized, expected.window_maximized);
    QCOMPARE(actual.last_panes, expected.last_panes);
    QCOMPARE(actual.offline_backup_root, expected.offline_backup_root);
    QCOMPARE(actual.manual_locations, expected.manual_locations);
    QCOMPARE(actual.saved_locations, expected.saved_locations);
    QCOMPARE(actual.tallyo_history, expected.tallyo_history);
    QCOMPARE(actual.tallyo_weekend, expected.tallyo_weekend);
    QCOMPARE(actual.tallyo_rates, expected.tallyo_rates);
}

// A file of exactly `size` bytes holding {"dark_mode": true}, padded with blanks.
QByteArray padded_dark_mode_file(qsizetype size)
{
    // The blanks go between the value and the closing brace, where JSON allows whitespace, so the
    // size changes but the meaning does not. The start is 18 bytes long, so a size of 65536 takes
    // 65517 blanks plus the brace. The size must be at least 19.
    const QByteArray start = R"({"dark_mode": true)";
    return start + QByteArray(size - start.size() - 1, ' ') + '}';
}

QByteArray json_list(const QList<QByteArray>& members)
{
    // Members are raw JSON and are joined unchanged, so a caller quotes its own texts and can also
    // pass values of the wrong type, such as 1 or null.
    QByteArray list = "[";
    for (qsizetype index = 0; index < members.size(); ++index)
        list += (index ? ", " : "") + members.at(index);
    return list + "]";
}

QByteArray quoted(const QByteArray& text)
{
    return '"' + text + '"';
}

QByteArray pane(const QByteArray& location_id, const QByteArray& backend, const QByteArray& root,
                const QByteArray& path)
{
    // Each argument is raw JSON, so a row can put a number or null where a text belongs. Callers
    // wrap ordinary texts in quoted().
    return R"({"location_id": )" + location_id + R"(, "backend": )" + backend + R"(, "root": )" + root
        + R"(, "path": )" + path + "}";
}

QByteArray manual(const QByteArray& label, const QByteArray& root)
{
    // Takes raw JSON like pane(), so that a label of 5 or a root of null can be written.
    return R"({"label": )" + label + R"(, "root": )" + root + "}";
}

QByteArray saved(const QByteArray& backend, const QByteArray& path)
{
    // Unlike pane() and manual(), this adds the quotes itself, so callers pass bare text and
    // cannot produce a value of another type.
    return R"({"backend": )" + quoted(backend) + R"(, "path": )" + quoted(path) + "}";
}

QByteArray rates(const QByteArray& members, const QByteArray& date = quoted("2024-03-01"))
{
    // The members are the inside of the "rates" object without its braces. The date is raw JSON,
    // which lets a row replace the text with a number.
    return R"({"date": )" + date + R"(, "retrieved_at": "2024-03-01T15:00:00+00:00", "rates": {)" + members + "}}";
}

// Sets an environment variable for one scope and restores it after.
class ScopedEnvironment {
public:
    // The initialisers record the old state before the body changes the variable. An empty
    // optional removes the variable, while an optional holding an empty text sets it to that text;
    // locating_the_file() needs both cases.
    ScopedEnvironment(const char* name, const std::optional<QByteArray>& value)
        : name_(name)
        , had_(qEnvironmentVariableIsSet(name))
        , old_(qgetenv(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnvironment()
    {
        // qgetenv() gives an empty result both for an unset variable and for one set to an empty
        // text, so had_ is what tells the two apart when restoring.
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* name_;
    bool had_;
    QByteArray old_;
};

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot of the same name, which then runs once per row. Tests that touch
// files build their own TempTree, so no row sees what another one wrote.
class TestPreferences : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row loads a file holding one key, saves it elsewhere and reads that
    // key back: the value that load accepted, or the key's default.
    void each_key_is_validated_on_its_own_data()
    {
        // The value and the expected result are raw JSON. The expected one is parsed before
        // comparing, so its spacing and key order do not matter.
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("expected");

        // Only the JSON literal true counts. The number 1 and the text "true" both fall back to
        // the default, false.
        QTest::newRow("onboarding true") << QByteArray("onboarding_completed") << QByteArray("true") << QByteArray("true");
        QTest::newRow("onboarding 1 is not true") << QByteArray("onboarding_completed") << QByteArray("1") << QByteArray("false");
        QTest::newRow("onboarding text") << QByteArray("onboarding_completed") << QByteArray(R"("true")") << QByteArray("false");

        // 255 characters is the longest identifier kept, and 256 is dropped.
        const QByteArray id255 = quoted(QByteArray(255, 'x'));
        // 255 emoji take 510 UTF-16 units and 1020 UTF-8 bytes. The row passes only if the limit
        // counts whole characters, so neither QString::size() nor the byte count can be used for
        // it.
        const QByteArray emoji255 = quoted(QByteArray("😀").repeated(255));
        QTest::newRow("hidden sorted") << QByteArray("hidden_locations") << QByteArray(R"(["b", "a", "a"])") << QByteArray(R"(["a", "b"])");
        // Bad members are dropped one by one and the rest of the list survives: the number, the
        // null and the 256-character text go, while "ok" and the 255-character text stay.
        QTest::newRow("hidden members filtered")
            << QByteArray("hidden_locations") << json_list({"1", "null", quoted("ok"), quoted(QByteArray(256, 'x')), id255})
            << json_list({quoted("ok"), id255});
        QTest::newRow("hidden length in characters") << QByteArray("hidden_locations") << json_list({emoji255})
                                                     << json_list({emoji255});
        QTest::newRow("hidden not a list") << QByteArray("hidden_locations") << QByteArray(R"("a")") << QByteArray("[]");
        // Only the exact spelling "local" is dropped. The result also shows that sorting goes by
        // character code, with the capital L before the small c.
        QTest::newRow("removed drops local only") << QByteArray("removed_locations") << QByteArray(R"(["local", "cloud", "Local"])")
                                                  << QByteArray(R"(["Local", "cloud"])");

        // A name must match exactly, letter case included; anything else becomes "ocean".
        QTest::newRow("preset sunset") << QByteArray("color_preset") << QByteArray(R"("sunset")") << QByteArray(R"("sunset")");
        QTest::newRow("preset forest") << QByteArray("color_preset") << QByteArray(R"("forest")") << QByteArray(R"("forest")");
        QTest::newRow("preset other name") << QByteArray("color_preset") << QByteArray(R"("purple")") << QByteArray(R"("ocean")");
        QTest::newRow("preset letter case") << QByteArray("color_preset") << QByteArray(R"("Sunset")") << QByteArray(R"("ocean")");

        QTest::newRow("dark mode") << QByteArray("dark_mode") << QByteArray("true") << QByteArray("true");
        QTest::newRow("dark mode number") << QByteArray("dark_mode") << QByteArray("1") << QByteArray("false");
        // The default here is true, so false proves that the value was read, while null proves the
        // fallback.
        QTest::newRow("maximized false") << QByteArray("window_maximized") << QByteArray("false") << QByteArray("false");
        QTest::newRow("maximized null") << QByteArray("window_maximized") << QByteArray("null") << QByteArray("true");

        // The bounds are inclusive: 520 and 10000 pass, 519 and 10001 do not. One bad number
        // discards the pair, which is then saved as null, and nothing is clamped to the nearest
        // bound.
        QTest::newRow("size at both bounds") << QByteArray("window_size") << QByteArray("[520, 10000]") << QByteArray("[520, 10000]");
        QTest::newRow("size below") << QByteArray("window_size") << QByteArray("[519, 800]") << QByteArray("null");
        QTest::newRow("size above") << QByteArray("window_size") << QByteArray("[800, 10001]") << QByteArray("null");
        QTest::newRow("size negative") << QByteArray("window_size") << QByteArray("[800, -600]") << QByteArray("null");
        // 520.0 equals an allowed width, so only its written form can be the reason for refusing
        // it. The loader has to tell a fraction from an integer, not just compare values.
        QTest::newRow("size fraction") << QByteArray("window_size") << QByteArray("[520.0, 800]") << QByteArray("null");
        QTest::newRow("size boolean") << QByteArray("window_size") << QByteArray("[true, 800]") << QByteArray("null");
        QTest::newRow("size text") << QByteArray("window_size") << QByteArray(R"(["800", 600])") << QByteArray("null");
        // This is 2^64 - 1, which no signed 64-bit integer holds. It must be refused, not wrapped
        // into some other number.
        QTest::newRow("size huge") << QByteArray("window_size") << QByteArray("[18446744073709551615, 800]") << QByteArray("null");
        QTest::newRow("size one number") << QByteArray("window_size") << QByteArray("[800]") << QByteArray("null");
        QTest::newRow("size three numbers") << QByteArray("window_size") << QByteArray("[800, 600, 1]") << QByteArray("null");
        QTest::newRow("size object") << QByteArray("window_size") << QByteArray(R"({"w": 800, "h": 600})") << QByteArray("null");

        // Two valid records that later rows reuse. The right one has an empty path, so an empty
        // path is allowed while an empty root is not.
        const QByteArray left = pane(quoted("local"), quoted("local"), quoted("/"), quoted("home/user"));
        const QByteArray right = pane(quoted("cloud"), quoted("cloud"), quoted("Yarrow58"), quoted(""));
        const QByteArray both = R"({"left": )" + left + R"(, "right": )" + right + "}";
        QTest::newRow("panes both") << QByteArray("last_panes") << both << both;
        // Only "left" and "right" are read. A valid record under another name is ignored without
        // harming its neighbours.
        QTest::newRow("panes other members ignored")
            << QByteArray("last_panes") << R"({"middle": )" + left + R"(, "right": )" + right + "}" << R"({"right": )" + right + "}";
        QTest::newRow("panes not an object") << QByteArray("last_panes") << json_list({left}) << QByteArray("{}");
        QTest::newRow("panes record not an object") << QByteArray("last_panes") << QByteArray(R"({"left": "local"})") << QByteArray("{}");
        // Only a component that is exactly "." or ".." is refused. Names that merely begin with
        // dots pass, and the doubled slash comes back as it was, so pane paths are checked but not
        // cleaned, unlike the folder roots in other keys.
        const QByteArray dotted = pane(quoted("local"), quoted("local"), quoted("/"), quoted("a/.hidden/..x//b"));
        QTest::newRow("panes dotted names kept") << QByteArray("last_panes") << R"({"left": )" + dotted + "}"
                                                 << R"({"left": )" + dotted + "}";
        // Every record breaks one rule. Backslashes pass through two levels of escaping:
        // "a\\\\..\\\\b" in C++ is a\\..\\b in the file and a\..\b once parsed. It is refused like
        // a/../b, so a backslash counts as a separator on every platform. The root of 4096
        // characters is one slash plus 4095 letters, one more than is allowed.
        const struct {
            const char* name;
            QByteArray record;
        } bad_panes[] = {
            {"panes empty id", pane(quoted(""), quoted("local"), quoted("/"), quoted(""))},
            {"panes id of 256", pane(quoted(QByteArray(256, 'i')), quoted("local"), quoted("/"), quoted(""))},
            {"panes id not text", pane("7", quoted("local"), quoted("/"), quoted(""))},
            {"panes other backend", pane(quoted("x"), quoted("ftp"), quoted("/"), quoted(""))},
            {"panes empty root", pane(quoted("x"), quoted("local"), quoted(""), quoted(""))},
            {"panes root of 4096", pane(quoted("x"), quoted("local"), quoted("/" + QByteArray(4095, 'r')), quoted(""))},
            {"panes path not text", pane(quoted("x"), quoted("local"), quoted("/"), "null")},
            {"panes path of 4096", pane(quoted("x"), quoted("local"), quoted("/"), quoted(QByteArray(4096, 'p')))},
            {"panes path with NUL", pane(quoted("x"), quoted("local"), quoted("/"), quoted("a\\u0000b"))},
            {"panes path rooted", pane(quoted("x"), quoted("local"), quoted("/"), quoted("/etc"))},
            {"panes path backslash rooted", pane(quoted("x"), quoted("local"), quoted("/"), quoted("\\\\etc"))},
            {"panes path parent", pane(quoted("x"), quoted("local"), quoted("/"), quoted("a/../../etc"))},
            {"panes path backslash parent", pane(quoted("x"), quoted("local"), quoted("/"), quoted("a\\\\..\\\\b"))},
            {"panes path dot", pane(quoted("x"), quoted("local"), quoted("/"), quoted("."))},
            {"panes path drive letter", pane(quoted("x"), quoted("local"), quoted("/"), quoted("C:x"))},
        };
        // The bad record sits on the left beside a good one on the right, so each row also proves
        // that a pane is dropped alone and does not take the other with it.
        for (const auto& bad : bad_panes) {
            QTest::newRow(bad.name) << QByteArray("last_panes") << R"({"left": )" + bad.record + R"(, "right": )" + right + "}"
                                    << R"({"right": )" + right + "}";
        }

        // The root is stored in cleaned form: "x/.." cancels out and the trailing slash goes.
        QTest::newRow("backup root cleaned") << QByteArray("offline_backup_root") << quoted("/data/x/../backup/")
                                             << quoted("/data/backup");
        // One slash plus 4094 letters makes 4095 characters, the longest root kept. The next row
        // adds one letter and falls back to the default.
        QTest::newRow("backup root of 4095") << QByteArray("offline_backup_root") << quoted("/" + QByteArray(4094, 'b'))
                                             << quoted("/" + QByteArray(4094, 'b'));
        QTest::newRow("backup root of 4096") << QByteArray("offline_backup_root") << quoted("/" + QByteArray(4095, 'b'))
                                             << quoted("");
        QTest::newRow("backup root relative") << QByteArray("offline_backup_root") << quoted("backup") << quoted("");
        QTest::newRow("backup root with NUL") << QByteArray("offline_backup_root") << quoted("/a\\u0000b") << quoted("");
        QTest::newRow("backup root not text") << QByteArray("offline_backup_root") << QByteArray("5") << quoted("");

        // The \\t reaches the file as a JSON tab escape, so tabs are trimmed from a label along
        // with blanks.
        QTest::newRow("manual trimmed and cleaned")
            << QByteArray("manual_locations") << json_list({manual(quoted("  Work \\t"), quoted("/data/work/"))})
            << json_list({manual(quoted("Work"), quoted("/data/work"))});
        // In order: a label that is blank once trimmed, one of 128 characters, one of 127 (kept),
        // a relative root, a label that is a number, a null root, and a member that is no object.
        // The last two are equal records and both stay, since this list, unlike the saved
        // locations, does not remove repeats.
        QTest::newRow("manual members filtered")
            << QByteArray("manual_locations")
            << json_list({manual(quoted("   "), quoted("/a")), manual(quoted(QByteArray(128, 'l')), quoted("/b")),
                          manual(quoted(QByteArray(127, 'l')), quoted("/c")), manual(quoted("Rel"), quoted("rel")),
                          manual("5", quoted("/d")), manual(quoted("NoRoot"), "null"), quoted("/e"),
                          manual(quoted("Dup"), quoted("/c")), manual(quoted("Dup"), quoted("/c"))})
            << json_list({manual(quoted(QByteArray(127, 'l')), quoted("/c")), manual(quoted("Dup"), quoted("/c")),
                          manual(quoted("Dup"), quoted("/c"))});
        // One more than the limit of 64. The shared root does no harm because repeats are kept
        // here, so only the count can shorten the list.
        QList<QByteArray> sixty_five;
        for (int index = 0; index < 65; ++index)
            sixty_five.append(manual(quoted("M" + QByteArray::number(index)), quoted("/m")));
        QTest::newRow("manual first 64") << QByteArray("manual_locations") << json_list(sixty_five)
                                         << json_list(sixty_five.mid(0, 64));

        QList<QByteArray> eight;
        for (int index = 0; index < 8; ++index)
            eight.append(saved("local", "/data/s" + QByteArray::number(index)));
        QTest::newRow("saved first seven") << QByteArray("saved_locations") << json_list(eight) << json_list(eight.mid(0, 7));
        // The limit applies to the first seven members as written, before they are checked. Two
        // invalid members use up two of the seven places, so only the first five of the eight
        // valid ones remain.
        QTest::newRow("saved invalid members count")
            << QByteArray("saved_locations") << json_list(QList<QByteArray>{quoted("x"), saved("local", "rel")} + eight)
            << json_list(eight.mid(0, 5));
        // Paths that differ only in letter case are different locations and must not be merged.
        QTest::newRow("saved letter case kept apart")
            << QByteArray("saved_locations") << json_list({saved("local", "/data/Photos"), saved("local", "/data/photos")})
            << json_list({saved("local", "/data/Photos"), saved("local", "/data/photos")});
        // Repeats are found after cleaning. "/data/x/" and "/data/./x" both become "/data/x", and
        // the cloud path \b\k becomes "b/k", losing its leading separator. The first of each pair
        // keeps its place in the list.
        QTest::newRow("saved equal keys keep the first")
            << QByteArray("saved_locations")
            << json_list({saved("local", "/data/x/"), saved("cloud", "b/k"), saved("local", "/data/./x"), saved("cloud", "\\\\b\\\\k")})
            << json_list({saved("local", "/data/x"), saved("cloud", "b/k")});
        // An empty component between slashes and a component with a colon each drop their record,
        // as does an unlisted backend. A cloud record with an empty path is kept.
        QTest::newRow("saved bad cloud components skipped")
            << QByteArray("saved_locations")
            << json_list({saved("cloud", "b//k"), saved("cloud", "b/k:1"), saved("cloud", ""), saved("ftp", "/x")})
            << json_list({saved("cloud", "")});
        QTest::newRow("saved not a list") << QByteArray("saved_locations") << saved("cloud", "b") << QByteArray("[]");

        QList<QByteArray> history;
        for (int index = 0; index < 150; ++index)
            history.append(quoted("entry " + QByteArray::number(index)));
        // The newest entries are at the end, so the cut keeps 50 to 149 and loses the oldest.
        QTest::newRow("history last 100") << QByteArray("tallyo_history") << json_list(history) << json_list(history.mid(50));
        // The cut comes before the filter. Of 102 members the last 100 remain, which loses entries
        // 0 and 1; then the 501-character text and the number go. That leaves entries 2 to 98 and
        // the 500-character text, 98 in total. Filtering first would have let entries 0 and 1
        // stay.
        QTest::newRow("history filtered within the last 100")
            << QByteArray("tallyo_history")
            << json_list(history.mid(0, 99) + QList<QByteArray>{quoted(QByteArray(500, 'h')), quoted(QByteArray(501, 'h')), "3"})
            << json_list(history.mid(2, 97) + QList<QByteArray>{quoted(QByteArray(500, 'h'))});

        QTest::newRow("weekend sorted without repeats") << QByteArray("tallyo_weekend") << QByteArray("[6, 5, 5]") << QByteArray("[5, 6]");
        // An empty list is a valid choice of no weekend days and must not be replaced by the
        // default.
        QTest::newRow("weekend empty") << QByteArray("tallyo_weekend") << QByteArray("[]") << QByteArray("[]");
        QTest::newRow("weekend all days") << QByteArray("tallyo_weekend") << QByteArray("[6, 0, 3, 1, 2, 4, 5]")
                                          << QByteArray("[0, 1, 2, 3, 4, 5, 6]");
        // One bad day discards the whole list. [5, 7] gives the default [5, 6] and not [5], unlike
        // the location lists, where only the bad member goes.
        QTest::newRow("weekend day 7") << QByteArray("tallyo_weekend") << QByteArray("[5, 7]") << QByteArray("[5, 6]");
        QTest::newRow("weekend day -1") << QByteArray("tallyo_weekend") << QByteArray("[-1]") << QByteArray("[5, 6]");
        // If only the boolean were dropped the result would be [0], and if it were read as 1 it
        // would be [0, 1]. The default shows that neither happens.
        QTest::newRow("weekend boolean") << QByteArray("tallyo_weekend") << QByteArray("[0, true]") << QByteArray("[5, 6]");
        QTest::newRow("weekend fraction") << QByteArray("tallyo_weekend") << QByteArray("[1.0]") << QByteArray("[5, 6]");
        QTest::newRow("weekend text") << QByteArray("tallyo_weekend") << QByteArray(R"("5")") << QByteArray("[5, 6]");

        // Blanks, a plus sign and leading zeros are removed, ".5" gains its zero, and the trailing
        // zero of "1.0850" is kept. Members with a lower-case or four-letter code, a rate that is
        // not text, or a rate of 40 characters are skipped without spoiling the set. The date is
        // cut to its first ten characters.
        QTest::newRow("rates canonicalised and cut")
            << QByteArray("tallyo_rates")
            << rates(R"("EUR": " +01 ", "USD": "0001.0850", "JPY": ".5", "usd": "x", "GBP": 0.85, "SGDX": "1", "MYR": ")"
                         + QByteArray(40, '1') + R"(")",
                     quoted("2024-03-01T00:00:00"))
            << QByteArray(R"({"date": "2024-03-01", "retrieved_at": "2024-03-01T15:00:00+00:00",
                              "rates": {"EUR": "1", "JPY": "0.5", "USD": "1.0850"}})");
        // 39 characters is the longest rate kept; the row above drops one of 40.
        QTest::newRow("rates value of 39 characters kept")
            << QByteArray("tallyo_rates") << rates(R"("EUR": "1", "MYR": ")" + QByteArray(39, '1') + R"(")")
            << rates(R"("EUR": "1", "MYR": ")" + QByteArray(39, '1') + R"(")");
        // An overlong time is shortened to 40 characters, not refused. The texts "d" and "ttt..."
        // pass, so neither field is checked for being a real date or time.
        QTest::newRow("rates retrieved_at cut to 40")
            << QByteArray("tallyo_rates")
            << QByteArray(R"({"date": "d", "retrieved_at": ")" + QByteArray(45, 't') + R"(", "rates": {"EUR": "1"}})")
            << QByteArray(R"({"date": "d", "retrieved_at": ")" + QByteArray(40, 't') + R"(", "rates": {"EUR": "1"}})");
        // Trailing zeros survive the clean-up, so "1.0" does not become "1". EUR is the base and
        // must be exactly "1", otherwise the whole set is refused.
        QTest::newRow("rates EUR 1.0 refused whole") << QByteArray("tallyo_rates") << rates(R"("EUR": "1.0", "USD": "1.08")") << QByteArray("{}");
        QTest::newRow("rates without EUR") << QByteArray("tallyo_rates") << rates(R"("USD": "1.08")") << QByteArray("{}");
        // From here on, a member with a proper code and a short text that is not a positive plain
        // decimal voids the whole set. That is stricter than the skipping of malformed members
        // above.
        QTest::newRow("rates one value no number") << QByteArray("tallyo_rates") << rates(R"("EUR": "1", "USD": "abc")") << QByteArray("{}");
        QTest::newRow("rates exponent") << QByteArray("tallyo_rates") << rates(R"("EUR": "1", "USD": "1e3")") << QByteArray("{}");
        QTest::newRow("rates zero") << QByteArray("tallyo_rates") << rates(R"("EUR": "1", "USD": "0.000")") << QByteArray("{}");
        QTest::newRow("rates negative") << QByteArray("tallyo_rates") << rates(R"("EUR": "1", "USD": "-1.08")") << QByteArray("{}");
        QTest::newRow("rates infinite") << QByteArray("tallyo_rates") << rates(R"("EUR": "1", "USD": "Infinity")") << QByteArray("{}");
        QTest::newRow("rates date not text") << QByteArray("tallyo_rates") << rates(R"("EUR": "1")", "20240301") << QByteArray("{}");
        QTest::newRow("rates not an object") << QByteArray("tallyo_rates")
                                             << QByteArray(R"({"date": "d", "retrieved_at": "t", "rates": ["EUR"]})") << QByteArray("{}");
        // EUR plus 49 generated codes makes 50. The two letters after the C count in base 26:
        // index 1 gives CAB, 26 gives CBA and 49 gives CBX, so no code repeats.
        QByteArray fifty = R"("EUR": "1")";
        for (int index = 1; index < 50; ++index)
            fifty += ", " + quoted("C" + QByteArray(1, char('A' + index / 26)) + QByteArray(1, char('A' + index % 26)))
                + ": " + quoted("2");
        QTest::newRow("rates of 50 members") << QByteArray("tallyo_rates") << rates(fifty) << rates(fifty);
        // A 51st member voids the set. It is not cut to 50, as the lists are cut to their limits.
        QTest::newRow("rates of 51 members") << QByteArray("tallyo_rates") << rates(fifty + R"(, "ZZZ": "2")") << QByteArray("{}");
    }

    void each_key_is_validated_on_its_own()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, expected);
        cvn::test::TempTree tree;
        // The value goes in as raw JSON, so a row can hold any type, or a number whose exact
        // spelling matters.
        Preferences preferences(tree.make_file("in.json", "{" + quoted(key) + ": " + value + "}"));
        // save() writes to whatever path holds at that moment. Redirecting it means that out.json
        // can only contain what save() produced, never the input text.
        preferences.path = tree.path("out.json");
        QVERIFY(preferences.save());
        // Compared as unordered objects: the saved order has its own test.
        const QJsonObject reloaded = json_object(tree.read("out.json"));
        // json_object() accepts only a top-level object, so a bare expected value such as null or
        // true is wrapped in one and taken out again.
        const QJsonValue wanted = json_object("{\"wanted\": " + expected + "}").value("wanted");
        // A key absent from the file would give an undefined value, which differs from null. The
        // rows that expect null therefore also prove that the key was written.
        const QJsonValue saved = reloaded.value(QString::fromUtf8(key));
        // QJsonDocument holds only an object or an array, so the value is put into an array just
        // to print it on failure.
        QVERIFY2(saved == wanted, QJsonDocument(QJsonArray{saved}).toJson(QJsonDocument::Compact).constData());
    }

    void accepted_window_size_is_held()
    {
        cvn::test::TempTree tree;
        const Preferences preferences(tree.make_file("p.json", R"({"window_size": [520, 10000]})"));
        // The table above sees only saved text, so this checks the field itself. The two numbers
        // differ, which would expose a swapped width and height: the first is the width.
        QCOMPARE(preferences.window_size, std::optional<QSize>(QSize(520, 10000)));
    }

    void one_invalid_key_leaves_the_others()
    {
        cvn::test::TempTree tree;
        QByteArray text = kSampleText;
        // Had the replacement found nothing, the loaded preset would still be "forest" and the
        // comparison below would fail, so the test cannot pass by accident.
        text.replace(R"("color_preset": "forest")", R"("color_preset": "purple")");
        const Preferences loaded(tree.make_file("p.json", text));
        // No file exists at this path, so the object starts from the defaults before it is filled.
        Preferences expected(tree.path("none.json"));
        fill_sample(expected);
        expected.color_preset = "ocean";
        compare_attributes(loaded, expected);
    }

    void unknown_keys_are_not_written_back()
    {
        cvn::test::TempTree tree;
        const Preferences preferences(tree.make_file("p.json", R"({"dark_mode": true, "secret": "x"})"));
        QVERIFY(preferences.save());
        QVERIFY(!tree.read("p.json").contains("secret"));
        // Shows that the file was really loaded and rewritten: the known key keeps its value while
        // the unknown one is gone.
        QVERIFY(tree.read("p.json").contains(R"("dark_mode": true)"));
    }

    void file_level_faults_give_defaults_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("dark_mode");
        // true is not the default for dark_mode, so this one flag tells whether the file was used
        // or ignored.
        const QByteArray valid = R"({"dark_mode": true})";
        QTest::newRow("control: valid") << valid << true;
        // 65536 bytes is the largest file that is read; one byte more and the file is ignored
        // although its JSON is valid.
        QTest::newRow("exactly 65536 bytes") << padded_dark_mode_file(65536) << true;
        QTest::newRow("65537 bytes") << padded_dark_mode_file(65537) << false;
        // A leading UTF-8 byte-order mark is skipped. The next row removes the closing brace, to
        // show that the text behind the mark is still parsed strictly.
        QTest::newRow("byte-order mark before valid JSON") << "\xEF\xBB\xBF" + valid << true;
        QTest::newRow("byte-order mark before truncated JSON") << "\xEF\xBB\xBF" + valid.chopped(1) << false;
        QTest::newRow("top-level list") << "[" + valid + "]" << false;
        QTest::newRow("top-level text") << QByteArray(R"("dark_mode")") << false;
        // The byte 0xFF never occurs in UTF-8. It sits in another key's value, yet dark_mode is
        // lost too, because bad encoding condemns the whole file.
        QTest::newRow("invalid UTF-8") << QByteArray("{\"dark_mode\": true, \"color_preset\": \"\xff\"}") << false;
        QTest::newRow("truncated") << QByteArray(R"({"dark_mode": true)") << false;
        // NaN breaks the JSON grammar, so the whole file is refused. A number that is merely out
        // of range, as in the table of keys, costs only its own key.
        QTest::newRow("NaN is not JSON") << QByteArray(R"({"dark_mode": true, "window_size": [NaN, 600]})") << false;
        QTest::newRow("empty file") << QByteArray() << false;
    }

    void file_level_faults_give_defaults()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, dark_mode);
        cvn::test::TempTree tree;
        const Preferences preferences(tree.make_file("p.json", content));
        QCOMPARE(preferences.dark_mode, dark_mode);
        // For refused files every field is compared with an object whose file does not exist, so
        // no part of a bad file may slip through.
        if (!dark_mode)
            compare_attributes(preferences, Preferences(tree.path("missing.json")));
    }

    void an_unreadable_file_is_set_aside_before_any_save_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("truncated") << QByteArray(R"({"dark_mode": true, "manual_locations": [{"label")");
        QTest::newRow("65537 bytes") << padded_dark_mode_file(65537);
        QTest::newRow("top-level list") << QByteArray(R"([{"dark_mode": true}])");
        QTest::newRow("invalid UTF-8") << QByteArray("{\"color_preset\": \"\xff\"}");
    }

    void an_unreadable_file_is_set_aside_before_any_save()
    {
        QFETCH(QByteArray, content);
        cvn::test::TempTree tree;
        tree.make_file("p.json", content);

        // The constructor does the moving, so the bad file is already out of the way before any
        // save can overwrite it.
        Preferences preferences(tree.path("p.json"));

        const QString aside = preferences.set_aside_path();
        QVERIFY2(aside.startsWith(tree.path("p.json.unreadable-")), qPrintable(aside));
        // The content must match byte for byte, so that whatever the user had can still be
        // recovered by hand.
        QCOMPARE(tree.read(QFileInfo(aside).fileName()), content);
        QVERIFY(!tree.exists("p.json"));
        // The notice has to name the full path, since the random-looking rest of the name after
        // the prefix cannot be guessed by a user.
        QVERIFY2(preferences.load_notice().contains(aside), qPrintable(preferences.load_notice()));
        preferences.dark_mode = true;
        QVERIFY(preferences.save());
        // Checked a second time because the save in between must write a fresh p.json and leave
        // the kept copy alone.
        QCOMPARE(tree.read(QFileInfo(aside).fileName()), content);

        // The next start reads the new file and moves nothing.
        const Preferences next(tree.path("p.json"));
        QVERIFY(next.dark_mode);
        QCOMPARE(next.set_aside_path(), QString());
        QCOMPARE(next.load_notice(), QString());
        // Exactly the new p.json and the copy set aside: no second copy and no leftover temporary
        // file.
        QCOMPARE(QDir(tree.path()).entryList(QDir::Files).size(), 2);
    }

    void a_readable_or_missing_file_is_left_alone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("valid") << "valid.json";
        QTest::newRow("missing") << "missing.json";
        // A folder at the path cannot be read as preferences either, but it is neither moved nor
        // reported.
        QTest::newRow("a folder") << "folder.json";
    }

    void a_readable_or_missing_file_is_left_alone()
    {
        QFETCH(QString, name);
        cvn::test::TempTree tree;
        tree.make_file("valid.json", R"({"dark_mode": true})");
        tree.make_folder("folder.json");
        const Preferences preferences(tree.path(name));
        QCOMPARE(preferences.set_aside_path(), QString());
        QCOMPARE(preferences.load_notice(), QString());
        // Also proves that loading a missing file does not create it. entryList() sorts by name,
        // which fixes the order expected here.
        QCOMPARE(QDir(tree.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList({"folder.json", "valid.json"}));
    }

    void unreadable_paths_give_defaults()
    {
        cvn::test::TempTree tree;
        // Neither a folder nor a path whose parent does not exist makes the constructor fail; both
        // simply give the defaults.
        QCOMPARE(Preferences(tree.make_folder("folder.json")).window_maximized, true);
        QCOMPARE(Preferences(tree.path("missing/p.json")).color_preset, QString("ocean"));
    }

    void save_writes_keys_in_order_with_escapes()
    {
        cvn::test::TempTree tree;
        Preferences preferences(tree.path("p.json"));
        fill_sample(preferences);
        QVERIFY(preferences.save());
        QCOMPARE(tree.read("p.json"), kSampleText);
        // The text is first written to the sibling p.tmp, which must be gone once the save has
        // succeeded.
        QVERIFY(!tree.exists("p.tmp"));
    }

    void save_writes_defaults()
    {
        cvn::test::TempTree tree;
        const Preferences preferences(tree.path("p.json"));
        QVERIFY(preferences.save());
        QCOMPARE(tree.read("p.json"), kDefaultText);
    }

    void save_keeps_the_last_100_history_entries()
    {
        cvn::test::TempTree tree;
        Preferences preferences(tree.path("p.json"));
        // The entries go straight into the field, past the limit that a load applies, so the cut
        // tested here is the one made by save(). For the same reason the file is read back as
        // plain JSON and not through Preferences, which would cut the list itself.
        for (int index = 0; index < 150; ++index)
            preferences.tallyo_history.append(QString::number(index));
        QVERIFY(preferences.save());
        const QJsonArray history = json_object(tree.read("p.json")).value("tallyo_history").toArray();
        QCOMPARE(history.size(), 100);
        QCOMPARE(history.first().toString(), QStringLiteral("50"));
        QCOMPARE(history.last().toString(), QStringLiteral("149"));
    }

    void saved_file_loads_back_equal()
    {
        cvn::test::TempTree tree;
        Preferences preferences(tree.path("a/b/p.json"));
        fill_sample(preferences);
        // Neither a nor a/b exists yet, so save() has to create the whole chain of parents.
        QVERIFY2(preferences.save(), "missing parent folders are created");
        compare_attributes(Preferences(tree.path("a/b/p.json")), preferences);
    }

    void temporary_sibling_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("temporary");
        QTest::newRow("extension replaced") << "/c/Corvane/preferences.json" << "/c/Corvane/preferences.tmp";
        // Only the last extension is replaced. With no extension, as in the next row, ".tmp" is
        // appended.
        QTest::newRow("last extension only") << "/c/p.backup.json" << "/c/p.backup.tmp";
        QTest::newRow("no extension") << "/c/prefs" << "/c/prefs.tmp";
        // The dot is searched for in the file name only. Taking the last dot of the whole path
        // would cut the folder conf.d in two.
        QTest::newRow("dot in the folder only") << "/c/conf.d/prefs" << "/c/conf.d/prefs.tmp";
        // A leading dot marks a hidden file and not an extension, so the name stays whole and
        // ".tmp" is appended.
        QTest::newRow("hidden name") << "/c/.prefs" << "/c/.prefs.tmp";
        // Replacing the extension would give back the same path, and the save would then write
        // straight into the file it must protect.
        QTest::newRow("already .tmp") << "/c/prefs.tmp" << "/c/prefs.tmp.tmp";
    }

    void temporary_sibling()
    {
        QFETCH(QString, path);
        QFETCH(QString, temporary);
        QCOMPARE(cvn::preferences_temporary_path(path), temporary);
    }

    void save_fails_and_keeps_the_old_file_data()
    {
        // target is the path to save to, blocker a folder that gets in the way (empty for none),
        // and kept the file whose content must survive.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<QString>("kept");
        // As root no permission bit stops a write; a regular file where a folder
        // must be, or a folder where a file must be, does.
        QTest::newRow("parent is a regular file") << "blocker/p.json" << "" << "blocker";
        // The temporary file cannot be opened because a folder has its name, so the failure comes
        // before p.json is touched.
        QTest::newRow("temporary sibling is a folder") << "p.json" << "p.tmp" << "p.json";
    }

    void save_fails_and_keeps_the_old_file()
    {
        QFETCH(QString, target);
        QFETCH(QString, blocker);
        QFETCH(QString, kept);
        cvn::test::TempTree tree;
        const QByteArray old = R"({"dark_mode": true})";
        tree.make_file(kept, old);
        // The inner folder keeps the blocker from being empty, so a plain folder removal cannot
        // clear it out of the way.
        if (!blocker.isEmpty())
            tree.make_folder(blocker + "/inside");
        // Must be set before the object is made, because the constructor without arguments looks
        // up the path at once.
        ScopedEnvironment environment("CVN_PREFERENCES_PATH", tree.path(target).toUtf8());
        Preferences preferences;
        // Makes sure that the save below is aimed into the temporary tree and not at the user's
        // own preferences.
        QCOMPARE(preferences.path, tree.path(target));
        preferences.color_preset = "sunset";
        QVERIFY(!preferences.save());
        QCOMPARE(tree.read(kept), old);
    }

    void save_over_a_folder_fails_and_cleans_up()
    {
        cvn::test::TempTree tree;
        // Creating the inner file makes p.json a folder with content, which cannot be replaced by
        // a file. Here the temporary file can be written and only the last step fails, so save()
        // has to remove p.tmp itself.
        tree.make_file("p.json/inside", "kept");
        const Preferences preferences(tree.path("p.json"));
        QVERIFY(!preferences.save());
        QCOMPARE(tree.read("p.json/inside"), QByteArray("kept"));
        QVERIFY(!tree.exists("p.tmp"));
    }

    void content_over_the_limit_is_not_saved()
    {
        cvn::test::TempTree tree;
        const QByteArray old = R"({"dark_mode": true})";
        tree.make_file("p.json", old);
        Preferences preferences(tree.path("p.json"));
        // 100 entries of 500 characters outside ASCII, six bytes each as escapes.
        preferences.tallyo_history = QStringList(100, QString(500, QChar(0x00e9)));
        // The escapes alone take 100 * 500 * 6 = 300,000 bytes, far over the 65536 that a load
        // accepts. Saving them would produce a file that the next start sets aside, so save()
        // refuses and keeps the old one.
        QVERIFY(!preferences.save());
        QCOMPARE(tree.read("p.json"), old);
        QVERIFY(!tree.exists("p.tmp"));
        // 100 entries of 100 ASCII characters take about 10,000 bytes. The same object saves again
        // after a refusal, so a failed save leaves nothing behind that blocks the next.
        preferences.tallyo_history = QStringList(100, QString(100, QLatin1Char('x')));
        QVERIFY(preferences.save());
        QCOMPARE(Preferences(tree.path("p.json")).tallyo_history, preferences.tallyo_history);
    }

    void user_added_folders_are_checked_as_a_load_keeps_them_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("refusal");  // empty: accepted
        QTest::addColumn<QString>("kept_label");
        QTest::addColumn<QString>("kept_root");
        // 4095 characters with the slash, the same limit that a load applies to a root.
        const QString longest_root = QLatin1Char('/') + QString(4094, QLatin1Char('r'));
        QTest::newRow("trimmed and cleaned") << "  Music \t" << "/home/u/Music//./" << "" << "Music" << "/home/u/Music";
        QTest::newRow("root just under the limit") << "Long" << longest_root << "" << "Long" << longest_root;
        QTest::newRow("root at the limit") << "Long" << longest_root + QLatin1Char('r') << "Invalid root" << "" << "";
        QTest::newRow("relative root") << "Rel" << "music" << "Invalid root" << "" << "";
        QTest::newRow("root with NUL") << "Nul" << QStringLiteral("/a") + QChar(u'\0') << "Invalid root" << "" << "";
        // Both values are bad here, and the message shows that the root is checked first.
        QTest::newRow("root refused before the name") << "" << "music" << "Invalid root" << "" << "";
        // Each x becomes one emoji, giving 127 characters in 254 UTF-16 units. The label is
        // accepted, so the limit counts characters, as it does for hidden locations.
        QTest::newRow("127 emoji") << QString(127, QChar(u'x')).replace(u'x', QStringLiteral("😀")) << "/m" << ""
                                   << QString(127, QChar(u'x')).replace(u'x', QStringLiteral("😀")) << "/m";
        QTest::newRow("128 characters") << QString(128, QLatin1Char('n')) << "/m"
                                        << "Enter a name under 128 characters" << "" << "";
        QTest::newRow("only blanks") << "   " << "/m" << "Enter a name under 128 characters" << "" << "";
    }

    void user_added_folders_are_checked_as_a_load_keeps_them()
    {
        QFETCH(QString, label);
        QFETCH(QString, root);
        QFETCH(QString, refusal);
        QFETCH(QString, kept_label);
        QFETCH(QString, kept_root);
        try {
            const cvn::ManualLocation entry = cvn::checked_manual_location(label, root);
            // Reached only when no exception was thrown, so a row that expects a refusal fails
            // here.
            QVERIFY2(refusal.isEmpty(), "accepted what a load would drop");
            QCOMPARE(entry, (cvn::ManualLocation{kept_label, kept_root}));
            // What the check keeps, a load keeps too.
            cvn::test::TempTree tree;
            Preferences preferences(tree.path("p.json"));
            preferences.manual_locations = {entry};
            QVERIFY(preferences.save());
            QCOMPARE(Preferences(tree.path("p.json")).manual_locations, preferences.manual_locations);
        } catch (const cvn::ValueError& error) {
            // Rows that should be accepted carry an empty refusal, so an unexpected exception with
            // a message fails this comparison too.
            QCOMPARE(QString::fromUtf8(error.what()), refusal);
        }
    }

    void long_roots_are_added_until_the_file_would_be_ignored()
    {
        cvn::test::TempTree tree;
        Preferences preferences(tree.path("p.json"));
        QByteArray last_saved;
        // 64 is the most manual locations that a load keeps, so within this loop only the file
        // size can stop the growth. At some 4,000 bytes per root, roughly sixteen entries fill the
        // 65536 bytes.
        for (int index = 0; index < 64; ++index) {
            // The prefix and 4000 letters stay below the root limit of 4096, so the check accepts
            // every entry.
            const QString root = QStringLiteral("/%1/").arg(index) + QString(4000, QLatin1Char('d'));
            preferences.manual_locations.append(cvn::checked_manual_location(QStringLiteral("Deep"), root));
            if (!preferences.save()) {
                // The refused entry is taken out again, so the object once more matches the last
                // file that was written.
                preferences.manual_locations.removeLast();
                break;
            }
            last_saved = tree.read("p.json");
        }
        QVERIFY2(preferences.manual_locations.size() > 1 && preferences.manual_locations.size() < 64,
                 "the size limit refused neither too early nor never");
        // The refused save must not have touched the file; the line after it proves that what was
        // accepted on the way can all be loaded again.
        QCOMPARE(tree.read("p.json"), last_saved);
        QCOMPARE(Preferences(tree.path("p.json")).manual_locations, preferences.manual_locations);
    }

    void a_rate_set_loads_back_only_when_a_load_keeps_it_whole_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<bool>("loads_back");
        QTest::newRow("plain rate") << "USD" << "1.0350" << true;
        QTest::newRow("exponent") << "USD" << "1E-150000" << false;
        // "1." and 38 digits make 40 characters, one more than a load keeps.
        QTest::newRow("rate of 40 characters") << "USD" << ("1." + QString(38, QLatin1Char('5'))) << false;
        QTest::newRow("lower-case code") << "usd" << "1.08" << false;
        // A load would accept this rate but store it as "1.08". The function asks for the set to
        // come back unchanged, so a value that is merely tidied up counts as a failure as well.
        QTest::newRow("leading zero") << "USD" << "01.08" << false;
    }

    void a_rate_set_loads_back_only_when_a_load_keeps_it_whole()
    {
        QFETCH(QString, code);
        QFETCH(QString, rate);
        QFETCH(bool, loads_back);
        // EUR at "1" is always present, so each row is decided by its second currency alone.
        const cvn::StoredRateSet set{"2024-03-01", "2024-03-01T15:00:00+00:00", {{"EUR", "1"}, {code, rate}}};
        QCOMPARE(cvn::rate_set_loads_back(set), loads_back);
    }

    void a_rate_set_of_more_than_fifty_currencies_does_not_load_back()
    {
        cvn::StoredRateSet set{"2024-03-01", "2024-03-01T15:00:00+00:00", {{"EUR", "1"}}};
        // The loop ends on the size of the set and not on the counter. EUR is already in, so 49
        // codes are added, from AAA to ABW.
        for (int i = 0; set.rates.size() < 50; ++i)
            set.rates.insert(QStringLiteral("A") + QChar(u'A' + i / 26) + QChar(u'A' + i % 26), QStringLiteral("2"));
        QVERIFY(cvn::rate_set_loads_back(set));
        // ZZY is not among the generated codes, so it really adds a 51st member instead of
        // replacing one.
        set.rates.insert(QStringLiteral("ZZY"), QStringLiteral("2"));
        QVERIFY(!cvn::rate_set_loads_back(set));
    }

    void save_without_extension_succeeds_through_appended_sibling()
    {
        cvn::test::TempTree tree;
        // The folder blocks the temporary name. A failed save thus proves that "prefs" is written
        // through "prefs.tmp" and not through some other sibling.
        tree.make_folder("prefs.tmp");
        Preferences preferences(tree.path("prefs"));
        QVERIFY2(!preferences.save(), "the sibling named prefs.tmp is the one written");
        // With the folder gone, the same object can save, so nothing but the blocked name caused
        // the failure.
        QVERIFY(QDir(tree.path("prefs.tmp")).removeRecursively());
        preferences.dark_mode = true;
        QVERIFY(preferences.save());
        QVERIFY(Preferences(tree.path("prefs")).dark_mode);
        QVERIFY(!tree.exists("prefs.tmp"));
    }

    void locating_the_file_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("variable");
        QTest::addColumn<QString>("expected");
        const QString standard =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Corvane/preferences.json";
        QTest::newRow("variable set") << std::optional<QByteArray>("/custom/prefs.json") << "/custom/prefs.json";
        // A variable set to an empty text is treated like an unset one and gives the standard
        // location.
        QTest::newRow("variable empty") << std::optional<QByteArray>("") << standard;
        QTest::newRow("variable unset") << std::optional<QByteArray>() << standard;
    }

    void locating_the_file()
    {
        QFETCH(std::optional<QByteArray>, variable);
        QFETCH(QString, expected);
        // Lasts until the end of the test, so the three lookups below all see the same setting.
        ScopedEnvironment environment("CVN_PREFERENCES_PATH", variable);
        QCOMPARE(Preferences::default_path(), expected);
        QCOMPARE(Preferences().path, expected);
        // A path given by the caller wins over both the variable and the standard location.
        QCOMPARE(Preferences(QString("/given/p.json")).path, QString("/given/p.json"));
    }

    void loads_the_located_file()
    {
        cvn::test::TempTree tree;
        ScopedEnvironment environment("CVN_PREFERENCES_PATH", tree.make_file("env.json", R"({"dark_mode": true})").toUtf8());
        // The constructor both finds and loads the file; no separate call is needed before reading
        // a field.
        QVERIFY(Preferences().dark_mode);
    }
};

// The .moc include below has to stay: the Q_OBJECT class is defined in this source file, and its
// generated meta-object code is what lets Qt Test find the slots.
CVN_TEST_MAIN(TestPreferences)
#include "tst_preferences.moc"
