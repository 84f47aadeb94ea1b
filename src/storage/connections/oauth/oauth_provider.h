// The read-only provider of an OAuth drive (OneDrive through Microsoft Graph,
// Google Drive through the Drive API, Dropbox): folder listings, name tests,
// a file's size and tag, downloads. Searches and writes are refused by its base.
//
// Every failure leaves as a ConnectionError with a fixed text, except a
// cancel (OperationCancelled). A refused access token is refreshed once where
// a refresh token is held; with a store the new tokens are saved at once,
// never over newer ones another provider saved meanwhile, and a disconnect or
// removal of the connection is noticed before each listing page and each
// download chunk. Used by one thread at a time.
#pragma once

#include "storage/connections/connection_fields.h"
#include "storage/connections/oauth/oauth_options.h"
#include "storage/connections/oauth/request_json.h"
#include "storage/connections/read_only_provider.h"

#include <QJsonObject>

#include <exception>
#include <functional>
#include <memory>

namespace cvn {

namespace s3 {
class HttpTransport;
}

class ConnectionStore;

inline constexpr char SIGN_IN_NEEDED[] = "Browser sign-in is required. Reconnect this connection.";
inline constexpr char NO_ACCESS_TOKEN[] = "The provider did not return an access token.";
inline constexpr char UNEXPECTED_PAGINATION[] = "Unexpected pagination destination.";
inline constexpr char LISTING_WITHOUT_END[] = "This folder's listing did not end. Retry later.";
inline constexpr char AMBIGUOUS_DRIVE_FOLDER[] =
    "Folder is missing or has duplicate names. Choose an unambiguous Drive folder.";
inline constexpr char AMBIGUOUS_DRIVE_FILE[] = "File is missing or has duplicate names.";
inline constexpr char NATIVE_DRIVE_DOCUMENT[] =
    "Google-native documents require export; export is not available in this connector.";
inline constexpr char UNSAFE_DOWNLOAD_URL[] = "The provider did not return a safe download URL.";
inline constexpr char PATH_OUTSIDE_CONNECTION[] = "Path must stay inside this connection.";

// One request sent with the authorization header it is given.
using AuthorizedCall = std::function<QJsonObject(const HeaderFields& authorization)>;

class OAuthProvider : public ReadOnlyProvider {
public:
    // Keeps the entry and its own copy of the tokens; no network. `transport`
    // carries every request.
    OAuthProvider(ConnectionFields metadata, ConnectionSecrets credentials, std::shared_ptr<s3::HttpTransport> transport,
                  OAuthOptions options = {});
    ~OAuthProvider() override;

    // The store the connection belongs to, its disconnect generation read now;
    // without one (a verification) nothing is checked or saved.
    void set_store(ConnectionStore* store, const QString& ident);

    const ConnectionFields& metadata() const { return metadata_; }
    // Carries secrets: never print it.
    const ConnectionSecrets& credentials() const { return credentials_; }

    // Throws ConnectionError "This cloud is disconnected. …" when the store no
    // longer holds the connection, holds it disconnected, or disconnected it
    // since this provider was built.
    void check_connected() const;
    // "Authorization: Bearer <token>"; throws SIGN_IN_NEEDED ("Sign-in
    // required") without a usable access token.
    HeaderFields headers() const;
    // request_json with the authorization and `extra` headers, after one
    // refresh when the token was refused.
    QJsonObject api(const QString& url, const JsonRequestBody& body = {}, const HeaderFields& extra = {},
                    const OperationContext& context = {});
    // `call` with the authorization header, sent once more after a refresh
    // when it failed with "Sign-in required" and a refresh token is held.
    QJsonObject authorized(const AuthorizedCall& call, const OperationContext& context);

protected:
    bool offers_read(ProviderOperation operation) const override;
    // Folders first, then by case-folded name; rows of unusable names left out.
    QList<ProviderItem> do_list(const QString& folder, const OperationContext& context) override;
    // The parent's listing holds exactly this name.
    bool do_exists(const QString& path, const OperationContext& context) override;
    // The file's size; OneDrive's item also gives the tag of its content.
    FileVersion do_file_version(const QString& path, const OperationContext& context) override;
    // Into a private part file beside `local_file`, which replaces it only
    // when complete; a OneDrive item whose tag is no longer the terms' fails
    // with fault precondition_failed before any byte.
    bool do_download_file(const QString& path, const QString& local_file, const OperationContext& context,
                          const DownloadTerms& terms) override;

private:
    QString kind() const;
    // The path relative to the root; ".." fails before any request.
    QString checked_path(const QString& path) const;
    // New tokens: those another provider of the connection saved since ours
    // were read, else a refresh saved through the store; `refused` again
    // without a refresh token.
    void renew_access(const std::exception_ptr& refused, const OperationContext& context);
    ConnectionSecrets refreshed_credentials(const OperationContext& context) const;

    QList<ProviderItem> list_onedrive(const QString& folder, const OperationContext& context);
    QList<ProviderItem> list_dropbox(const QString& folder, const OperationContext& context);
    QList<ProviderItem> list_google(const QString& folder, const OperationContext& context);
    QString google_folder_id(const QString& folder, const OperationContext& context);
    // The row of the one file of that name in its parent's listing; a Drive
    // document of its own formats is refused.
    ProviderItem listed_file(const QString& path, const OperationContext& context);

    ConnectionFields metadata_;
    ConnectionSecrets credentials_;
    std::shared_ptr<s3::HttpTransport> transport_;
    OAuthOptions options_;
    ConnectionStore* store_ = nullptr;
    QString ident_;
    int generation_ = 0;
};

}  // namespace cvn
