// The OAuth drives (OneDrive, Google Drive, Dropbox) on their loopback test
// servers, each a saved connection whose provider the store builds: cut
// downloads, refused, failed and stalled listing pages, and malformed pages.
// Every case checks its exact outcome.
#include "campaign_table.h"
#include "oauth_cases.h"

namespace cvn::reliability {

Campaign oauth_drives_campaign()
{
    return {QStringLiteral("oauth"), QStringLiteral("OAuth drives"), [](QRandomGenerator& random) {
                auto stage = std::make_shared<OAuthStage>();
                std::vector<Case> cases = download_cut_cases(stage, random);
                for (std::vector<Case> more : {listing_fault_cases(stage, random), malformed_page_cases(stage, random)})
                    std::move(more.begin(), more.end(), std::back_inserter(cases));
                return cases;
            }};
}

}  // namespace cvn::reliability
