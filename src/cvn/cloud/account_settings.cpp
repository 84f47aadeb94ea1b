/*
 * Reads the built-in account's variables into one snapshot that the process shares from then on.
 */
#include "cvn/cloud/account_settings.h"

namespace cvn::cloud {

bool AccountSettings::configured() const
{
    return !endpoint.isEmpty() && !key_id.isEmpty() && !app_key.isEmpty();
}

AccountSettings AccountSettings::from_environment()
{
    AccountSettings settings;
    settings.endpoint = qEnvironmentVariable(B2_ENDPOINT);
    settings.key_id = qEnvironmentVariable(B2_KEY_ID);
    settings.app_key = qEnvironmentVariable(B2_APP_KEY);
    const QString username = qEnvironmentVariable(CLOUD_USERNAME);
    if (!username.isEmpty())
        settings.username = username;
    return settings;
}

DotenvMerge read_cloud_configuration()
{
    DotenvMerge merge = merge_dotenv(dotenv_folders());
    // Called for its side effect: it fills the static now. It must follow the merge, or the
    // settings would be fixed without the file's values.
    account_settings();
    return merge;
}

const AccountSettings& account_settings()
{
    static const AccountSettings settings = AccountSettings::from_environment();
    return settings;
}

}  // namespace cvn::cloud
