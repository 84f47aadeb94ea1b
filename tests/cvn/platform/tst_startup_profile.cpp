// The start-up profile: where each user's file is, the exact bytes written,
// what a start with the flag applies, and every profile it must refuse
// without touching the environment or the command line.
#include "cvn/platform/startup_profile.h"

#include "support/fixtures/file_modes.h"
#include "support/fixtures/scoped_environment.h"
#include "support/fixtures/test_main.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using cvn::platform::StartupProfileError;

namespace {

// A program folder with a profile for the current $HOME.
struct ProfileFolder {
    // Only a path: no program file is made unless a test does so.
    QString program() const { return folder.filePath("corvane"); }
    // Worked out anew on each call from the current HOME, so a test that changes HOME in between
    // gets another file.
    QString profile() const { return cvn::platform::profile_file(program()); }
    // Replaces the whole file and sets the mode after closing it, so the umask has no say in the
    // result. A failed check in here ends only this helper, not the calling test.
    void write(const QByteArray& bytes, mode_t mode = 0600) const
    {
        QFile file(profile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();
        cvn::test::set_mode(profile(), mode);
    }

    QTemporaryDir folder;
};

// Takes the arguments by reference so that the caller can see afterwards whether the flag was
// dropped or kept.
QString refusal_of(QByteArrayList& arguments, const QString& program)
{
    try {
        cvn::platform::restore_startup_profile(arguments, program);
    } catch (const StartupProfileError& error) {
        return error.message();
    }
    return QStringLiteral("(no refusal)");
}

// The extra argument shows that the rest of the command line survives. Tests work on copies, as a
// successful restore edits the list.
const QByteArrayList FLAGGED = {"corvane", "--startup-profile", "--other"};

}  // namespace

// The tests follow a profile from its path through its bytes to a start that applies it, then go
// through the refusals. Environment and arguments are both results: success changes them together,
// a refusal must change neither.
class TestStartupProfile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void each_user_has_a_file_beside_the_resolved_program()
    {
        ProfileFolder installed;
        QTemporaryDir links;
        const QString link = links.filePath("corvane");
        // The target does not exist yet, which a symbolic link allows; the next statement makes
        // it, so the link can be resolved afterwards.
        QVERIFY(QFile::link(installed.program(), link));
        QFile(installed.program()).open(QIODevice::WriteOnly);
        cvn::test::ScopedEnvironment environment;
        environment.set("HOME", "/home/ann");
        const QString ann = cvn::platform::profile_file(link);
        // The first 16 hex digits of SHA-256("/home/ann").
        const QByteArray digest = QCryptographicHash::hash("/home/ann", QCryptographicHash::Sha256).toHex().left(16);
        // The folder is that of the real program, not of the link, so starting through either
        // finds the same file.
        QCOMPARE(ann, installed.folder.path() + "/startup-profile-" + digest + ".json");
        environment.set("HOME", "/home/bob");
        // Another HOME gives another digest and so another name, which keeps users of one
        // installed program apart.
        QVERIFY(cvn::platform::profile_file(link) != ann);
        QCOMPARE(QFileInfo(cvn::platform::profile_file(link)).path(), installed.folder.path());
    }

    void writes_the_set_variables_compactly_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("preferences");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("one folder past ASCII") << "/home/ann/Müller" << "" << QByteArray("{\"LOCALAPPDATA\": \"/home/ann/M\\u00fcller\"}");
        QTest::newRow("both, in order") << "/a" << "/b/p.json" << QByteArray("{\"LOCALAPPDATA\": \"/a\", \"CVN_PREFERENCES_PATH\": \"/b/p.json\"}");
        // An empty variable is left out rather than written as an empty text, which a start would
        // refuse.
        QTest::newRow("only the second") << "" << "/b" << QByteArray("{\"CVN_PREFERENCES_PATH\": \"/b\"}");
        QTest::newRow("none") << "" << "" << QByteArray("{}");
        QTest::newRow("quotes, backslash, controls") << "/a\"b\\c\td\x01" << "" << QByteArray("{\"LOCALAPPDATA\": \"/a\\\"b\\\\c\\td\\u0001\"}");
        // The character is U+1F600. Less 0x10000 that is 0xF600; its upper ten bits, 0x3D, give
        // d83d and its lower ten, 0x200, give de00.
        QTest::newRow("beyond the first plane") << "/😀" << "" << QByteArray("{\"LOCALAPPDATA\": \"/\\ud83d\\ude00\"}");
    }

    void writes_the_set_variables_compactly()
    {
        QFETCH(QString, local);
        QFETCH(QString, preferences);
        QFETCH(QByteArray, bytes);
        QProcessEnvironment environment;
        environment.insert("LOCALAPPDATA", local);
        environment.insert("CVN_PREFERENCES_PATH", preferences);
        // Present in the environment but in none of the expected bytes: only the two known
        // variables are picked.
        environment.insert("HOME", "/home/ann");
        QCOMPARE(cvn::platform::profile_bytes(environment), bytes);

        // What is written is what a start applies.
        ProfileFolder folder;
        cvn::platform::write_startup_profile(folder.profile(), bytes);
        QCOMPARE(cvn::test::mode_of(folder.profile()), mode_t(0600));
        cvn::test::ScopedEnvironment scoped;
        // A marker value, so that a variable the profile does not name can be told from one it
        // sets.
        scoped.set("LOCALAPPDATA", "/before");
        scoped.set("CVN_PREFERENCES_PATH", "/before");
        QByteArrayList arguments = FLAGGED;
        cvn::platform::restore_startup_profile(arguments, folder.program());
        // A variable missing from the profile keeps its earlier value; it is not cleared.
        QCOMPARE(qEnvironmentVariable("LOCALAPPDATA"), local.isEmpty() ? "/before" : local);
        QCOMPARE(qEnvironmentVariable("CVN_PREFERENCES_PATH"), preferences.isEmpty() ? "/before" : preferences);
    }

    void a_flagged_start_applies_the_profile_and_drops_the_flag()
    {
        ProfileFolder folder;
        folder.write("{\"LOCALAPPDATA\": \"/home/ann/M\\u00fcller\", \"CVN_PREFERENCES_PATH\": \"/home/ann/p.json\"}");
        cvn::test::ScopedEnvironment environment;
        environment.set("LOCALAPPDATA", "/before");
        // One variable is replaced and the other newly added, so both ways of applying a value are
        // covered.
        environment.unset("CVN_PREFERENCES_PATH");
        QByteArrayList arguments = {"corvane", "--startup-profile", "x", "--startup-profile"};
        cvn::platform::restore_startup_profile(arguments, folder.program());
        // Only the first flag is taken out. The one after x stays, as an ordinary argument would.
        QCOMPARE(arguments, QByteArrayList({"corvane", "x", "--startup-profile"}));
        QCOMPARE(qEnvironmentVariable("LOCALAPPDATA"), QStringLiteral("/home/ann/Müller"));
        QCOMPARE(qEnvironmentVariable("CVN_PREFERENCES_PATH"), QStringLiteral("/home/ann/p.json"));

        // A restart is a new process started with the remaining arguments: it
        // inherits what the profile set and never sees the flag again.
        QProcess restart;
        // Run without arguments, env prints the environment it inherited from this process.
        restart.start("/usr/bin/env", {});
        QVERIFY(restart.waitForFinished());
        const QByteArray seen = restart.readAllStandardOutput();
        // The line breaks on both sides make this a match of the whole line, not of a longer name
        // or value.
        QVERIFY(seen.contains(QStringLiteral("\nLOCALAPPDATA=/home/ann/Müller\n").toUtf8()));
        QVERIFY(seen.contains("\nCVN_PREFERENCES_PATH=/home/ann/p.json\n"));
    }

    void without_the_flag_nothing_is_read()
    {
        ProfileFolder folder;
        // These bytes would be refused if they were read, so returning quietly shows that the file
        // was left alone.
        folder.write("not a profile");
        // The flag has to match as a whole; a value attached to it makes it a different argument.
        QByteArrayList arguments = {"corvane", "--startup-profile=x"};
        cvn::platform::restore_startup_profile(arguments, folder.program());
        QCOMPARE(arguments, QByteArrayList({"corvane", "--startup-profile=x"}));
    }

    void refuses_broken_profiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");  // "{path}" stands for the profile's path
        const QString invalid = "Invalid startup profile";
        const QString invalid_path = "Invalid startup profile path";
        QTest::newRow("an array") << QByteArray("[]") << invalid;
        // The parser takes only an object or an array at the top, so this fails in parsing,
        // whereas the array above parses and is refused for its shape.
        QTest::newRow("a text") << QByteArray("\"/a\"") << "The startup profile {path} is not valid JSON: illegal value";
        QTest::newRow("a third key") << QByteArray("{\"LOCALAPPDATA\": \"/a\", \"HOME\": \"/h\"}") << invalid;
        QTest::newRow("a key in another case") << QByteArray("{\"localappdata\": \"/a\"}") << invalid;
        QTest::newRow("a relative path") << QByteArray("{\"LOCALAPPDATA\": \"home/ann\"}") << invalid_path;
        QTest::newRow("an empty path") << QByteArray("{\"LOCALAPPDATA\": \"\"}") << invalid_path;
        // Qt counts paths that start with a colon as absolute, so a check for absolute paths alone
        // would let this one through.
        QTest::newRow("a resource path") << QByteArray("{\"LOCALAPPDATA\": \":/x\"}") << invalid_path;
        // The escape is valid JSON and decodes to a NUL, at which an environment value would end,
        // leaving just /a.
        QTest::newRow("a NUL") << QByteArray("{\"LOCALAPPDATA\": \"/a\\u0000b\"}") << invalid_path;
        // Half of a surrogate pair stands for no character and has no UTF-8 form, so it cannot be
        // passed on faithfully.
        QTest::newRow("a lone surrogate") << QByteArray("{\"LOCALAPPDATA\": \"/a\\ud800\"}") << invalid_path;
        QTest::newRow("a number") << QByteArray("{\"LOCALAPPDATA\": 1}") << invalid_path;
        // The good value comes first. As LOCALAPPDATA must still be /before afterwards, every
        // value has to be checked before any is applied.
        QTest::newRow("a good and a bad value") << QByteArray("{\"LOCALAPPDATA\": \"/a\", \"CVN_PREFERENCES_PATH\": null}") << invalid_path;
        QTest::newRow("empty") << QByteArray() << "The startup profile {path} is not valid JSON: illegal value";
        QTest::newRow("truncated") << QByteArray("{\"LOCALAPPDATA\": \"/a") << "The startup profile {path} is not valid JSON: unterminated string";
        // The byte 0xFF occurs nowhere in valid UTF-8.
        QTest::newRow("not UTF-8") << QByteArray("{\"LOCALAPPDATA\": \"/a\xff\"}") << "The startup profile {path} is not valid JSON: invalid UTF8 string";
        // At 100000 bytes this is also past 64 KiB, and it gets the plain message rather than one
        // from the parser.
        QTest::newRow("nested deep") << QByteArray(100000, '[') << invalid;
        // Well formed apart from its size: 70000 letters already exceed the 65536 bytes of 64 KiB.
        QTest::newRow("past 64 KiB") << "{\"LOCALAPPDATA\": \"/" + QByteArray(70000, 'a') + "\"}" << invalid;
    }

    void refuses_broken_profiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        ProfileFolder folder;
        folder.write(bytes);
        cvn::test::ScopedEnvironment environment;
        environment.set("LOCALAPPDATA", "/before");
        QByteArrayList arguments = FLAGGED;
        // Works on a copy of the message, since replace edits the text in place.
        QCOMPARE(refusal_of(arguments, folder.program()), QString(message).replace("{path}", folder.profile()));
        // The flag is still there, so it is dropped only once the profile has been accepted.
        QCOMPARE(arguments, FLAGGED);
        QCOMPARE(qEnvironmentVariable("LOCALAPPDATA"), QStringLiteral("/before"));
    }

    void refuses_a_file_others_could_have_written()
    {
        ProfileFolder folder;
        const QByteArray good = "{\"LOCALAPPDATA\": \"/a\"}";
        QByteArrayList arguments = FLAGGED;
        // Nothing has been written yet, so the first refusal is that of a missing file.
        QCOMPARE(refusal_of(arguments, folder.program()),
                 "Cannot read the startup profile " + folder.profile() + ": No such file or directory");
        // Write access for the group, for others and for both; the contents are good each time, so
        // the mode alone decides.
        for (const mode_t mode : {mode_t(0620), mode_t(0602), mode_t(0666)}) {
            folder.write(good, mode);
            QCOMPARE(refusal_of(arguments, folder.program()),
                     "The startup profile " + folder.profile() + " can be changed by other users.");
        }
        // Readable by others is no risk to the start.
        folder.write(good, 0644);
        cvn::test::ScopedEnvironment environment;
        environment.set("LOCALAPPDATA", "/before");
        // This start succeeds and takes the flag out of arguments, which is why the list is filled
        // again further down.
        QCOMPARE(refusal_of(arguments, folder.program()), "(no refusal)");
        QCOMPARE(qEnvironmentVariable("LOCALAPPDATA"), QStringLiteral("/a"));

        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath("p.json");
        QFile::rename(folder.profile(), target);
        // The target is the very file accepted a moment ago, so the refusal is due to the link.
        // Only the start of the message is compared, which leaves the system's reason open.
        QVERIFY(QFile::link(target, folder.profile()));
        arguments = FLAGGED;
        QVERIFY(refusal_of(arguments, folder.program()).startsWith("Cannot read the startup profile"));
        // Removes the link and not its target, which frees the name for a folder.
        QFile::remove(folder.profile());
        QDir().mkdir(folder.profile());
        QCOMPARE(refusal_of(arguments, folder.program()),
                 "The startup profile " + folder.profile() + " is not a regular file.");
        // The name must be free again, because mkfifo fails on an existing one.
        QDir().rmdir(folder.profile());
        // A pipe in its place would block a plain read for good.
        QVERIFY(::mkfifo(QFile::encodeName(folder.profile()).constData(), 0600) == 0);
        // Getting this answer at all shows that the call did not wait for a writer at the other
        // end.
        QCOMPARE(refusal_of(arguments, folder.program()),
                 "The startup profile " + folder.profile() + " is not a regular file.");
    }

    void refuses_another_users_file()
    {
        if (::geteuid() != 0)
            QSKIP("only root can give a file to another user");
        ProfileFolder folder;
        folder.write("{\"LOCALAPPDATA\": \"/a\"}");
        // Mode 0600 and good contents remain, and root could read the file anyway, so only the
        // check of the owner can refuse it.
        QVERIFY(::chown(QFile::encodeName(folder.profile()).constData(), 65534, 65534) == 0);
        QByteArrayList arguments = FLAGGED;
        QCOMPARE(refusal_of(arguments, folder.program()),
                 "The startup profile " + folder.profile() + " does not belong to this user.");
    }
};

CVN_TEST_MAIN(TestStartupProfile)
#include "tst_startup_profile.moc"
