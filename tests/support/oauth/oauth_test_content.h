// One drive's seeded folders and files, as a tree of items that are never
// removed. Not locked itself: the servers call it under their own lock.
#pragma once

#include "support/oauth/oauth_test_servers.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cvn::test::oauth {

inline constexpr char DRIVE_FOLDER_MIME[] = "application/vnd.google-apps.folder";

// A file's bytes: given ones, or a deterministic pattern made on demand.
struct FileBytes {
    std::shared_ptr<const QByteArray> data;  // null for a generated file
    std::uint64_t seed = 0;
    std::uint64_t size = 0;

    void read(std::uint64_t offset, char* out, std::size_t length) const;
    QByteArray sha256_hex() const;
};

struct ContentItem {
    std::string id;
    QString name;
    bool is_dir = false;
    QString mime;
    FileBytes bytes;
    std::chrono::system_clock::time_point created;
    std::chrono::system_clock::time_point modified;
    int parent = -1;
    std::vector<int> children;  // in the order added
};

class OAuthTestContent {
public:
    // Ids are "<prefix><number>"; the root's is "<prefix>root".
    explicit OAuthTestContent(std::string id_prefix, bool duplicates_allowed);

    // Index of the new (or, without duplicates, existing) folder.
    int add_folder(const QString& path);
    int add_file(const QString& path, FileBytes bytes, const QString& mime);
    // Index of the item at the path, the first match on each level; 0 (the root)
    // for "" and "/"; -1 when none.
    int find(const QString& path) const;
    // Index of the item with this id, -1 when none.
    int find_id(const std::string& id) const;
    const ContentItem& at(int index) const { return items_[static_cast<std::size_t>(index)]; }
    // "/a/b" for an item, "" for the root.
    QString path_of(int index) const;

private:
    int child_named(int parent, const QString& name) const;
    int add_item(int parent, ContentItem item);
    // The folder to put a new item into, made as needed; and the item's own name.
    int parent_folder(const QString& path, QString& name);

    std::string id_prefix_;
    bool duplicates_allowed_;
    std::vector<ContentItem> items_;
};

// The time texts each service writes: Graph and Dropbox to the second, Drive to the millisecond.
QString service_time(OAuthKind kind, std::chrono::system_clock::time_point time);

}  // namespace cvn::test::oauth
