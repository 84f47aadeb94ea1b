// The local search's walk: each folder once whatever path leads to it, and
// nothing opened but folders.
#include "storage/local/local_provider.h"

#include "support/fixtures/local_search.h"
#include "support/fixtures/raw_names.h"
#include "support/fixtures/scoped_environment.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using cvn::LocalProvider;
using cvn::ProviderItem;
using cvn::test::paths_of;
using cvn::test::search_all;

namespace {

// A bind mount for one test, taken away when it ends.
class ScopedBindMount {
public:
    ScopedBindMount(const QString& source, const QString& target)
        : target_(QFile::encodeName(target))
    {
        error_ = ::mount(QFile::encodeName(source).constData(), target_.constData(), nullptr, MS_BIND, nullptr) == 0
                     ? 0
                     : errno;
    }
    ScopedBindMount(const ScopedBindMount&) = delete;
    ScopedBindMount& operator=(const ScopedBindMount&) = delete;
    ~ScopedBindMount()
    {
        if (error_ == 0)
            ::umount2(target_.constData(), MNT_DETACH);
    }
    int error() const { return error_; }

private:
    QByteArray target_;
    int error_ = 0;
};

bool make_socket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    if (fd < 0 || std::size_t(bytes.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);  // the socket file stays
    return bound;
}

QStringList sorted_paths(const QList<ProviderItem>& hits)
{
    QStringList paths = paths_of(hits);
    paths.sort();
    return paths;
}

}  // namespace

class TestLocalProviderSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void each_folder_is_searched_once_data()
    {
        QTest::addColumn<QString>("second_way");
        QTest::addColumn<QStringList>("expected");
        // home/Documents is a start folder; reached again from the root.
        QTest::newRow("a start folder that is a link")
            << "link" << QStringList{"home/Documents/hit-a.txt", "home/Documents/sub/hit-b.txt"};
        QTest::newRow("a bind mount beside the folder")
            << "bind beside" << QStringList{"data/hit-a.txt", "data/sub/hit-b.txt"};
        // By path this loop is endless: data/loop/data/loop/…
        QTest::newRow("a bind mount of the root inside itself")
            << "bind loop" << QStringList{"data/hit-a.txt", "data/sub/hit-b.txt"};
    }

    void each_folder_is_searched_once()
    {
        QFETCH(QString, second_way);
        QFETCH(QStringList, expected);
        cvn::test::TempTree tree;
        tree.make_file("data/hit-a.txt");
        tree.make_file("data/sub/hit-b.txt");
        tree.make_folder("home");
        cvn::test::ScopedEnvironment environment;
        environment.set("HOME", tree.path("home"));
        std::unique_ptr<ScopedBindMount> mount;
        if (second_way == QLatin1String("link")) {
            QVERIFY(QFile::link(tree.path("data"), tree.path("home/Documents")));
        } else {
            const bool loop = second_way == QLatin1String("bind loop");
            const QString target = tree.make_folder(loop ? "data/loop" : "mirror");
            mount = std::make_unique<ScopedBindMount>(loop ? tree.path() : tree.path("data"), target);
            if (mount->error() == EPERM)
                QSKIP("bind mounts need root here");
            QCOMPARE(mount->error(), 0);
            // Control: the second way really shows the same files.
            QVERIFY(QFile::exists(target + (loop ? "/data/hit-a.txt" : "/hit-a.txt")));
        }
        LocalProvider provider(tree.path());
        QCOMPARE(sorted_paths(search_all(provider, "hit-")), expected);
    }

    void pipes_sockets_and_links_are_hits_never_opened()
    {
        cvn::test::TempTree tree;
        tree.make_file("target/hit-inside");
        QVERIFY(cvn::test::make_pipe(tree.path(), "hit.fifo"));
        QVERIFY(make_socket(tree.path("hit.sock")));
        QVERIFY(QFile::link(tree.path("target"), tree.path("hit-link")));
        QVERIFY(QFile::link(QStringLiteral("."), tree.path("hit-loop")));
        LocalProvider provider(tree.path());

        // Opening the pipe would wait for a writer forever; following a link
        // would find "hit-inside" twice, or without end through the loop.
        const QList<ProviderItem> hits = search_all(provider, "hit");
        QCOMPARE(sorted_paths(hits), (QStringList{"hit-link", "hit-loop", "hit.fifo", "hit.sock", "target/hit-inside"}));
        for (const ProviderItem& hit : hits)
            QVERIFY2(!hit.is_dir, qPrintable(hit.path));
    }
};

CVN_TEST_MAIN(TestLocalProviderSearch)
#include "tst_local_provider_search.moc"
