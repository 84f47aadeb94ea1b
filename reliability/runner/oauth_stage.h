// The OAuth drives' campaign stage: one saved connection of each kind on the
// OAuth test servers, built through the store's make_provider, with a root
// of three listing pages and two files to download, and the call outcome
// every case checks exactly.
#pragma once

#include "campaign.h"
#include "storage/storage_provider.h"
#include "support/fixtures/oauth_drive.h"

#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <functional>
#include <memory>

namespace cvn::reliability {

using test::OAuthKind;
using test::OAUTH_KINDS;

// Every kind's root is listed over this many pages.
inline constexpr int ROOT_PAGES = 3;
// The files to download: one chunk's part, and past several of a
// download's 256 KiB chunks ending inside one.
inline constexpr std::array DOWNLOAD_SIZES{qint64(1000), qint64(1024 * 1024 + 12345)};
// A stalled answer fails after this long without a byte.
inline constexpr std::chrono::seconds IDLE_LIMIT{1};

inline const QString INTERRUPTED = QStringLiteral("Download interrupted. Check connectivity and retry.");
inline const QString ACCESS_DENIED =
    QStringLiteral("Cloud sign-in expired or access was denied. Reconnect and check app permissions.");
inline const QString SERVICE_FAILED = QStringLiteral("The cloud service could not complete this request. Retry later.");
inline const QString UNREACHABLE = QStringLiteral("Could not contact the cloud service. Check your connection and retry.");
inline const QString WITHOUT_END = QStringLiteral("This folder's listing did not end. Retry later.");
inline const QString ELSEWHERE = QStringLiteral("Unexpected pagination destination.");
inline const QString OFFLINE = QStringLiteral("Offline");
inline const QString SIGN_IN = QStringLiteral("Sign-in required");

const char* kind_label(OAuthKind kind);

// How one call of the provider ended.
struct CallEnd {
    bool succeeded = false;
    QString message;  // a ConnectionError's text
    QString status;   // its status word
    QString other;    // anything else thrown
    bool cut_off = false;  // stopped at the case's deadline
    double seconds = 0;

    QString describe() const;
};

// The call with a context that stops it once `limit` has passed, so that a
// runaway call fails its case instead of holding the run.
CallEnd call_end(const std::function<void(const OperationContext&)>& call, std::chrono::seconds limit);

// What a case expects of a call that must fail; records what differed.
void expect_failure(const CallEnd& end, const QString& message, const QString& status, Findings& found);

// Each kind's drive is made when a case first needs it.
class OAuthStage {
public:
    test::OAuthDrive& drive(OAuthKind kind);
    test::OAuthTestServers& servers(OAuthKind kind) { return drive(kind).servers(); }
    // A provider of the saved connection: its tokens and refresh token.
    std::unique_ptr<StorageProvider> provider(OAuthKind kind);
    // One holding the connection's live access token alone, as a connection
    // whose service gave no refresh token.
    std::unique_ptr<StorageProvider> provider_without_refresh(OAuthKind kind);
    // The root's names as a whole listing gives them, folders first.
    const QStringList& root_names(OAuthKind kind);

    // The files to download, under "downloads/".
    static QString file_path(qint64 size);

private:
    std::array<std::unique_ptr<test::OAuthDrive>, OAUTH_KINDS.size()> drives_;
    std::array<QStringList, OAUTH_KINDS.size()> root_names_;
};

}  // namespace cvn::reliability
