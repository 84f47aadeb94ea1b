// The built-in account ("Halvorn"): its settings come from the environment,
// after a ".env" file has been merged into it, and are read once at start.
#pragma once

#include "cvn/cloud/dotenv.h"

#include <QString>

namespace cvn::cloud {

// The variables of the built-in account.
inline constexpr char B2_ENDPOINT[] = "B2_ENDPOINT";
inline constexpr char B2_KEY_ID[] = "B2_KEY_ID";
inline constexpr char B2_APP_KEY[] = "B2_APP_KEY";
inline constexpr char CLOUD_USERNAME[] = "CLOUD_USERNAME";

// The built-in user name when CLOUD_USERNAME is unset or empty.
inline constexpr char DEFAULT_USERNAME[] = "Yarrow58";

inline constexpr char INCOMPLETE_CONFIGURATION_MESSAGE[] = "Halvorn configuration is incomplete. Check .env.";

// The account as configured. The secret key lives in memory only: nothing
// here formats, logs or stores it.
struct AccountSettings {
    QString endpoint;
    QString key_id;
    QString app_key;
    // Root of the built-in drive's location; never empty.
    QString username = QString::fromLatin1(DEFAULT_USERNAME);

    // Endpoint, key id and secret key all non-empty.
    bool configured() const;

    // The variables as they stand now in the environment.
    static AccountSettings from_environment();
};

// The start-up step: merges the ".env" file, then takes the settings that
// account_settings() gives from then on. Call once, before other threads start.
DotenvMerge read_cloud_configuration();

// The settings taken at start; later changes of the environment do not reach
// them. Taken from the environment on first use when the start-up step has not
// run.
const AccountSettings& account_settings();

}  // namespace cvn::cloud
