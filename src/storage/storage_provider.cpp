#include "storage/storage_provider.h"

#include "cvn/errors.h"

namespace cvn {
namespace {

[[noreturn]] void not_offered(const char* operation)
{
    throw NotOfferedError(std::string("storage provider does not offer ") + operation);
}

}  // namespace

QList<ProviderItem> StorageProvider::list(const QString&) { not_offered("list"); }
QList<ProviderItem> StorageProvider::search(const QString&) { not_offered("search"); }
void StorageProvider::iter_search(const QString&, const HitCallback&) { not_offered("iter_search"); }
bool StorageProvider::exists(const QString&) { not_offered("exists"); }
QList<TreeEntry> StorageProvider::list_tree(const QString&) { not_offered("list_tree"); }
QString StorageProvider::get_modified(const QString&) { not_offered("get_modified"); }
QByteArray StorageProvider::download(const QString&) { not_offered("download"); }
bool StorageProvider::download_file(const QString&, const QString&, const ProgressCallback&)
{
    not_offered("download_file");
}
QString StorageProvider::download_file_and_time(const QString& path, const QString& local_file)
{
    download_file(path, local_file);
    return get_modified(path);
}
bool StorageProvider::upload_file(const QString&, const QString&, const QString&, const QString&, bool)
{
    not_offered("upload_file");
}
bool StorageProvider::create_folder(const QString&, const QString&, const QString&, bool)
{
    not_offered("create_folder");
}
bool StorageProvider::delete_item(const QString&) { not_offered("delete"); }
bool StorageProvider::trash(const QString&) { not_offered("trash"); }
bool StorageProvider::restore_from_trash(const QString&) { not_offered("restore_from_trash"); }
void StorageProvider::permanently_delete(const QString&) { not_offered("permanently_delete"); }
bool StorageProvider::copy_item(const QString&, const QString&, bool) { not_offered("copy_item"); }
bool StorageProvider::move(const QString&, const QString&, bool) { not_offered("move"); }
bool StorageProvider::set_modified(const QString&, const QString&) { not_offered("set_modified"); }

}  // namespace cvn
