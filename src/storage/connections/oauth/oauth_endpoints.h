// The services' published addresses for the OAuth drives, in one place. Each
// is a scheme and host (with a port only when tests point it at loopback).
#pragma once

#include <QString>

namespace cvn {

struct OAuthEndpoints {
    QString microsoft_login = QStringLiteral("https://login.microsoftonline.com");
    QString graph = QStringLiteral("https://graph.microsoft.com");
    QString google_accounts = QStringLiteral("https://accounts.google.com");
    QString google_token = QStringLiteral("https://oauth2.googleapis.com");
    QString google_apis = QStringLiteral("https://www.googleapis.com");
    QString dropbox_web = QStringLiteral("https://www.dropbox.com");
    QString dropbox_api = QStringLiteral("https://api.dropboxapi.com");
    QString dropbox_content = QStringLiteral("https://content.dropboxapi.com");
};

}  // namespace cvn
