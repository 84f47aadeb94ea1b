// One download request of an OAuth drive streamed into a private part file
// beside its target, in chunks of DOWNLOAD_CHUNK_BYTES, renamed into place
// only when the whole body arrived.
#pragma once

#include "cvn/s3/s3_http.h"
#include "storage/connections/oauth/request_json.h"
#include "storage/operation_context.h"
#include "storage/storage_provider.h"

#include <chrono>
#include <cstddef>
#include <functional>

namespace cvn {

inline constexpr std::size_t DOWNLOAD_CHUNK_BYTES = 262144;

inline constexpr char DOWNLOAD_DENIED[] = "Download access expired or was denied. Reconnect and retry.";
inline constexpr char DOWNLOAD_INTERRUPTED[] = "Download interrupted. Check connectivity and retry.";

struct DownloadRequest {
    std::string method = "GET";
    QString url;
    // The authorization too, when the address needs it.
    HeaderFields headers;
};

struct DownloadHooks {
    // Before each chunk is written: throws to stop the download (a disconnect).
    std::function<void()> before_chunk;
    // The download fails once no byte arrived for this long; there is no
    // limit on the whole.
    std::chrono::milliseconds idle_limit{30000};
};

// Throws ConnectionError: 401 and 403 with DOWNLOAD_DENIED ("Sign-in
// required"), another status with OAUTH_SERVICE_FAILED, a stall past the
// idle limit, a cut or a body shorter than announced with
// DOWNLOAD_INTERRUPTED (both "Offline"), a local write failure with its
// local-destination message ("Connected"); OperationCancelled after a
// cancel; what a hook threw. The target is untouched on any failure.
void stream_download(s3::HttpTransport& transport, const DownloadRequest& request, const QString& local_file,
                     const OperationContext& context, const DownloadTerms& terms, const DownloadHooks& hooks);

}  // namespace cvn
