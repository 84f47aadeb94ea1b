/*
 * Builds the runner's table by calling each campaign's factory once; the rows keep the order of
 * this list, which is not the order of the declarations in the header, so a new campaign must be
 * declared there and placed here.
 */
#include "campaign_table.h"

namespace cvn::reliability {

std::vector<Campaign> campaign_table()
{
    return {dropped_connections_campaign(), server_errors_campaign(), cancel_campaign(), kill_campaign(),
            malformed_input_campaign(), disk_faults_campaign(), load_campaign(), close_campaign(),
            cloud_open_campaign(), writers_campaign(), search_campaign(), pixory_campaign(),
            named_transfers_campaign(), folivo_import_campaign(), folivo_save_campaign(),
            folivo_close_campaign(), folivo_kill_campaign(), folivo_forms_campaign(),
            signature_vault_campaign(), signature_images_campaign(), startup_profiles_campaign(),
            save_back_campaign(), oauth_callbacks_campaign(), oauth_drives_campaign()};
}

}  // namespace cvn::reliability
