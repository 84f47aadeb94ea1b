// The kinds of named connection and the names of their settings.
#pragma once

#include <QString>

#include <array>
#include <string_view>

namespace cvn {

struct ConnectionKind {
    std::string_view key;
    std::string_view display_name;
    // Why the kind cannot be added; empty for an available kind.
    std::string_view unavailable_reason;
    // The service's own setup documentation.
    std::string_view help_link;

    bool available() const { return unavailable_reason.empty(); }
};

inline constexpr std::array<ConnectionKind, 10> PROVIDERS{{
    {"b2", "Backblaze B2", "", "https://www.backblaze.com/docs/cloud-storage-s3-compatible-api"},
    {"s3", "Amazon S3", "", "https://docs.aws.amazon.com/AmazonS3/latest/userguide/access-bucket-intro.html"},
    {"r2", "Cloudflare R2", "", "https://developers.cloudflare.com/r2/api/s3/tokens/"},
    {"onedrive", "OneDrive", "", "https://learn.microsoft.com/en-us/onedrive/developer/rest-api/getting-started/"},
    {"google", "Google Drive", "", "https://developers.google.com/drive/api/guides/about-auth"},
    {"dropbox", "Dropbox", "", "https://www.dropbox.com/developers/reference/getting-started"},
    {"box", "Box",
     "Requires a registered OAuth app and secure confidential-client token broker; no desktop client secret is "
     "bundled.",
     "https://developer.box.com/guides/authentication/"},
    {"mega", "MEGA",
     "Requires MEGA SDK, registered app key, encryption/session integration and dependency/license review.",
     "https://mega.io/developers"},
    {"pcloud", "pCloud",
     "Documented browser flow returns a token in the URL fragment; a reviewed callback and regional-host "
     "integration are pending.",
     "https://docs.pcloud.com/"},
    {"icloud", "iCloud Drive",
     "No supported third-party direct Drive API established. Windows sync folders remain local locations.",
     "https://support.apple.com/icloud"},
}};

// The S3-compatible kinds; the other available kinds sign in through OAuth.
inline constexpr std::array<std::string_view, 3> OBJECT_PROVIDERS{"b2", "r2", "s3"};

// Kept only in the sealed secret file of a connection.
inline constexpr std::array<std::string_view, 6> SECRET_FIELDS{"access_key",    "secret_key",    "access_token",
                                                               "client_secret", "refresh_token", "session_token"};
// Kept in the settings file.
inline constexpr std::array<std::string_view, 10> METADATA_FIELDS{
    "name", "bucket", "prefix", "region", "tenant", "endpoint", "provider", "client_id", "access_mode", "all_buckets"};

// The kind of this key; nullptr when there is none.
const ConnectionKind* find_connection_kind(const QString& key);
bool is_object_kind(const QString& key);
bool is_secret_field(const QString& name);
bool is_metadata_field(const QString& name);
QString text_of(std::string_view text);

}  // namespace cvn
