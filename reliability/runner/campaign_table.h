// The campaigns the runner knows, in the order it runs them. A new campaign
// is one more row here and one file of cases.
#pragma once

#include "campaign.h"

#include <vector>

namespace cvn::reliability {

Campaign dropped_connections_campaign();
Campaign server_errors_campaign();
Campaign cancel_campaign();
Campaign kill_campaign();
Campaign malformed_input_campaign();
Campaign disk_faults_campaign();
Campaign cloud_open_campaign();
Campaign load_campaign();
Campaign close_campaign();
Campaign pixory_campaign();
Campaign writers_campaign();
Campaign search_campaign();
Campaign named_transfers_campaign();
Campaign folivo_import_campaign();
Campaign folivo_save_campaign();
Campaign folivo_close_campaign();
Campaign folivo_kill_campaign();
Campaign folivo_forms_campaign();
Campaign startup_profiles_campaign();
Campaign save_back_campaign();
Campaign signature_vault_campaign();
Campaign signature_images_campaign();
Campaign oauth_callbacks_campaign();
Campaign oauth_drives_campaign();

std::vector<Campaign> campaign_table();

}  // namespace cvn::reliability
