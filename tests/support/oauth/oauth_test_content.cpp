/*
 * Holds a drive's folders and files in memory as a tree for the test routes to list and serve.
 * Items live in one vector and refer to each other by index, with the root at 0, and an item is
 * never removed from it, so an index stays valid. Adding a path creates its missing folders on the
 * way. A file's bytes are either stored or computed from a seed on demand, so a large file takes
 * no memory.
 */
#include "support/oauth/oauth_test_content.h"

#include "support/s3/s3_test_wire.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace cvn::test::oauth {
namespace {

constexpr std::size_t HASH_CHUNK = 1 << 20;
constexpr std::uint64_t PATTERN_WORD = 8;
// Items are stamped a minute apart from a fixed moment, so listings are the same on every run.
constexpr std::chrono::seconds FIRST_STAMP{1714557600};  // 2024-05-01T10:00:00Z
constexpr std::chrono::minutes STAMP_STEP{1};
constexpr std::chrono::hours CREATED_BEFORE_MODIFIED{24};

// Depends on its input alone, and unsigned overflow wraps by definition, so a seed gives the same
// bytes on every run. Changing a constant changes the content and hash of each generated file.
std::uint64_t mixed(std::uint64_t value)
{
    value += 0x9e3779b97f4a7c15ULL;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

// Empty parts are dropped: "/a//b/" gives "a" and "b", while "" and "/" give nothing, which
// callers treat as the root.
QStringList segments(const QString& path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

}  // namespace

// The caller must keep offset plus length within the file; neither branch checks it.
void FileBytes::read(std::uint64_t offset, char* out, std::size_t length) const
{
    if (data) {
        std::memcpy(out, data->constData() + offset, length);
        return;
    }
    for (std::size_t i = 0; i < length;) {
        const std::uint64_t position = offset + i;
        // Each word covers 8 bytes by position, so a byte is the same however reads are split.
        // Position 13 falls in word 1 at byte 5, a shift of 40 bits; after bytes 13 to 15 the loop
        // moves on to word 2.
        const std::uint64_t word = mixed(seed ^ (position / PATTERN_WORD));
        for (std::uint64_t byte = position % PATTERN_WORD; byte < PATTERN_WORD && i < length; ++byte, ++i)
            out[i] = static_cast<char>(word >> (byte * 8));
    }
}

QByteArray FileBytes::sha256_hex() const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (data) {
        hash.addData(*data);
        return hash.result().toHex();
    }
    QByteArray chunk(static_cast<qsizetype>(HASH_CHUNK), Qt::Uninitialized);
    // Hashes generated content piece by piece to keep memory bounded: 2.5 MiB takes two full
    // chunks and a half one. A size of 0 skips the loop and gives the hash of empty input.
    for (std::uint64_t offset = 0; offset < size; offset += HASH_CHUNK) {
        const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(HASH_CHUNK, size - offset));
        read(offset, chunk.data(), length);
        hash.addData(QByteArrayView(chunk.constData(), static_cast<qsizetype>(length)));
    }
    return hash.result().toHex();
}

OAuthTestContent::OAuthTestContent(std::string id_prefix, bool duplicates_allowed)
    : id_prefix_(std::move(id_prefix))
    , duplicates_allowed_(duplicates_allowed)
{
    ContentItem root;
    root.id = id_prefix_ + "root";
    root.is_dir = true;
    root.mime = QString::fromLatin1(DRIVE_FOLDER_MIME);
    root.modified = std::chrono::system_clock::time_point(FIRST_STAMP);
    root.created = root.modified - CREATED_BEFORE_MODIFIED;
    // The root must be the first item, since lookups and path building all start or stop at index
    // 0.
    items_.push_back(std::move(root));
}

int OAuthTestContent::add_folder(const QString& path)
{
    QString name;
    const int parent = parent_folder(path, name);
    // No name means the path is the root, whose index is returned without adding anything.
    if (name.isEmpty())
        return parent;
    // Without duplicates, adding an existing folder again returns the same index and keeps its
    // children.
    if (!duplicates_allowed_) {
        const int existing = child_named(parent, name);
        if (existing >= 0 && at(existing).is_dir)
            return existing;
    }
    ContentItem folder;
    folder.name = name;
    folder.is_dir = true;
    folder.mime = QString::fromLatin1(DRIVE_FOLDER_MIME);
    return add_item(parent, std::move(folder));
}

int OAuthTestContent::add_file(const QString& path, FileBytes bytes, const QString& mime)
{
    QString name;
    const int parent = parent_folder(path, name);
    if (name.isEmpty())
        throw std::invalid_argument("OAuth test content: a file needs a name");
    if (!duplicates_allowed_) {
        const int existing = child_named(parent, name);
        if (existing >= 0) {
            auto& siblings = items_[static_cast<std::size_t>(parent)].children;
            // The replaced item leaves only its parent's list. Removing it from items_ would shift
            // the indices of later items, so find_id can still reach it, though a path cannot.
            siblings.erase(std::find(siblings.begin(), siblings.end(), existing));
        }
    }
    ContentItem file;
    file.name = name;
    file.mime = mime;
    file.bytes = std::move(bytes);
    return add_item(parent, std::move(file));
}

// An empty path gives the root and a missing segment gives -1. Among children of the same name,
// the one added first wins.
int OAuthTestContent::find(const QString& path) const
{
    int current = 0;
    for (const QString& name : segments(path)) {
        current = child_named(current, name);
        if (current < 0)
            return -1;
    }
    return current;
}

int OAuthTestContent::find_id(const std::string& id) const
{
    const auto found = std::find_if(items_.begin(), items_.end(), [&](const ContentItem& item) { return item.id == id; });
    return found == items_.end() ? -1 : static_cast<int>(found - items_.begin());
}

// Climbs from the item to the root, putting each name in front: "b" inside "a" becomes "/b" and
// then "/a/b". The root itself gives an empty string.
QString OAuthTestContent::path_of(int index) const
{
    QString path;
    for (int current = index; current > 0; current = at(current).parent)
        path.prepend(QLatin1Char('/') + at(current).name);
    return path;
}

int OAuthTestContent::child_named(int parent, const QString& name) const
{
    for (const int child : at(parent).children) {
        if (at(child).name == name)
            return child;
    }
    return -1;
}

int OAuthTestContent::add_item(int parent, ContentItem item)
{
    // The index is the item's place in the vector, so it must be taken before the push. It also
    // sets the id and the time: item 3 is stamped three minutes after the root.
    const int index = static_cast<int>(items_.size());
    item.id = id_prefix_ + std::to_string(index);
    item.parent = parent;
    item.modified = std::chrono::system_clock::time_point(FIRST_STAMP) + index * STAMP_STEP;
    item.created = item.modified - CREATED_BEFORE_MODIFIED;
    items_.push_back(std::move(item));
    // The parent is looked up again by index after the push, because growing the vector may move
    // the items.
    items_[static_cast<std::size_t>(parent)].children.push_back(index);
    return index;
}

// Returns the parent's index and puts the last segment in name, creating missing folders on the
// way. For the root path it returns 0 and leaves name untouched, which callers recognise by its
// being empty.
int OAuthTestContent::parent_folder(const QString& path, QString& name)
{
    QStringList names = segments(path);
    if (names.isEmpty())
        return 0;
    name = names.takeLast();
    int current = 0;
    for (const QString& folder : names) {
        const int existing = child_named(current, folder);
        if (existing >= 0 && at(existing).is_dir) {
            current = existing;
            continue;
        }
        ContentItem made;
        made.name = folder;
        made.is_dir = true;
        made.mime = QString::fromLatin1(DRIVE_FOLDER_MIME);
        current = add_item(current, std::move(made));
    }
    return current;
}

QString service_time(OAuthKind kind, std::chrono::system_clock::time_point time)
{
    std::string text = s3::iso_date(time);  // "2024-05-01T10:00:00.000Z"
    // Drops the last five characters, ".000Z", and puts the "Z" back, leaving whole seconds;
    // Google keeps the milliseconds.
    if (kind != OAuthKind::google)
        text = text.substr(0, text.size() - 5) + "Z";
    return QString::fromStdString(text);
}

}  // namespace cvn::test::oauth
