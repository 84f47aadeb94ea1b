// The base of every named connection's provider: it offers search only to
// refuse it, and refuses the writes that a derived provider does not bring.
#pragma once

#include "storage/storage_provider.h"

namespace cvn {

// What a connection that takes no writes answers every write with.
inline constexpr char READ_ONLY_CONNECTION[] = "This cloud connection supports read-only browsing and downloads.";

class ReadOnlyProvider : public StorageProvider {
public:
    // Search and the writes (refused), plus what a derived class offers.
    bool offers(ProviderOperation operation) const override;

protected:
    // What a derived provider reads; the base offers no reads.
    virtual bool offers_read(ProviderOperation operation) const;

    // Throws ConnectionError: browse folders instead.
    QList<ProviderItem> do_search(const QString& query, const OperationContext& context) override;
    // Each throws ConnectionError with the read-only message.
    bool do_upload_file(const QString& local_file, const QString& path, const QString& modified,
                        const QString& created, bool overwrite, const OperationContext& context) override;
    bool do_create_folder(const QString& path, const QString& modified, const QString& created, bool overwrite,
                          const OperationContext& context) override;
    bool do_delete_item(const QString& path, const OperationContext& context) override;
    void do_permanently_delete(const QString& path, const OperationContext& context) override;
};

}  // namespace cvn
