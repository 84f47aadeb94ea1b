// What one ZIP job is asked to do, as the window or Bundra hands it over.
#pragma once

#include "cvn/cloud/account_settings.h"
#include "cvn/locations.h"
#include "cvn/platform/free_space.h"
#include "storage/provider_factory.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace cvn {

class StorageProvider;

// Bundra keeps this much free on the staging drive after each download.
inline constexpr qint64 ZIP_DOWNLOAD_HEADROOM = 21474836480;

struct ZipJob {
    // "compress", "extract" (one archive) or "extract_many" (several, one subfolder each).
    QString operation;
    // The destination's kind: "local" or "cloud".
    QString provider_type;
    // Root of a local destination location.
    QString local_root;
    // Items to compress or archives to extract: provider paths, or absolute local paths.
    QStringList paths;
    // The archive for "compress", the folder to create for "extract", the
    // folder that receives one subfolder per archive for "extract_many".
    QString destination;
    // One location per path, when the sources come from other locations.
    std::optional<QList<Location>> source_locations;
    // Builds the destination's provider on the job's thread; empty: a
    // LocalProvider on local_root, or the built-in account's all buckets.
    std::function<std::unique_ptr<StorageProvider>()> provider_factory;
    // Builds a source location's provider; given by Bundra, whose compress
    // then takes each source under its own name.
    ProviderFactory::Builder source_factory;
    // The built-in account for the default providers.
    cloud::AccountSettings account = cloud::account_settings();
    // Empty: the file system's own answer.
    platform::FreeSpace free_space;
};

}  // namespace cvn
