/*
 * Builds folders of empty files on disk and predicts how many of them a PDF search must find.
 * generate_flat and generate_tree take their names from file_name, whose result depends on the
 * index alone, so tree_pdf_hits can count hits without reading the disk. Whatever cannot be
 * created, or exists already, ends the bench.
 */
#include "generated_trees.h"

#include "bench_tools.h"

#include <QString>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cvn::bench {
namespace {

// Each top folder counts itself and its subfolders: 20 * (1 + 20) = 420, with the root left out.
constexpr int TREE_FOLDERS = TREE_TOP_FOLDERS * (1 + TREE_SUBFOLDERS_EACH);

// Empty files: sizes cost a listing nothing, while writing data would make
// generating many files many times slower.
void make_file(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || ::close(fd) != 0)
        fail(QStringLiteral("cannot create ") + QString::fromLocal8Bit(path));
}

void make_folder(const QByteArray& path)
{
    if (::mkdir(path.constData(), 0755) != 0)
        fail(QStringLiteral("cannot create ") + QString::fromLocal8Bit(path));
}

// Mixed case and kinds, so sorting by lower-cased name has work to do.
QByteArray file_name(int index)
{
    static const char* const forms[] = {"Report-%06d.txt", "photo_%06d.JPG", "notes %06d.md", "Data-%06d.csv"};
    if (index % PDF_EVERY == 0)
        return QByteArray("scan-") + QByteArray::number(index) + ".pdf";
    char name[64];
    std::snprintf(name, sizeof name, forms[index % 4], index);
    return name;
}

}  // namespace

void generate_flat(const QByteArray& folder, int count)
{
    make_folder(folder);
    for (int i = 0; i < count; ++i)
        make_file(folder + '/' + file_name(i));
}

void generate_tree(const QByteArray& root, int entries)
{
    make_folder(root);
    const int files = entries - TREE_FOLDERS;
    const int leaves = TREE_TOP_FOLDERS * TREE_SUBFOLDERS_EACH;
    int made = 0;
    for (int top = 0; top < TREE_TOP_FOLDERS; ++top) {
        const QByteArray upper = root + "/Folder-" + QByteArray::number(top);
        make_folder(upper);
        for (int sub = 0; sub < TREE_SUBFOLDERS_EACH; ++sub) {
            const QByteArray lower = upper + "/sub-" + QByteArray::number(sub);
            make_folder(lower);
            const int leaf = top * TREE_SUBFOLDERS_EACH + sub;
            // The first files % leaves folders take one extra file. For 10,000 entries, 9,580
            // files over 400 folders give 380 folders 24 files and 20 folders 23.
            const int share = files / leaves + (leaf < files % leaves ? 1 : 0);
            for (int i = 0; i < share; ++i, ++made)
                make_file(lower + '/' + file_name(made));
        }
    }
}

int tree_pdf_hits(int entries)
{
    // Rounded up, since index 0 is a hit: 9,580 files give (9,580 + 96) / 97 = 99.
    return (entries - TREE_FOLDERS + PDF_EVERY - 1) / PDF_EVERY;
}

}  // namespace cvn::bench
