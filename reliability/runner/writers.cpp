// Writers that contend for the same objects on a read/write connection: the
// writes must never replace or delete data they have not seen, whoever comes
// first, whatever the service refuses and whichever answer is lost.
#include "campaign_table.h"
#include "writer_cases.h"

namespace cvn::reliability {

Campaign writers_campaign()
{
    return {QStringLiteral("writers"), QStringLiteral("concurrent writers"), [](QRandomGenerator& random) {
                const auto stage = std::make_shared<WriterStage>();
                std::vector<Case> cases;
                for (const auto table : {create_race_cases, refused_condition_cases, lost_answer_cases,
                                         trash_race_cases, save_back_cases}) {
                    std::vector<Case> more = table(stage, random);
                    cases.insert(cases.end(), std::make_move_iterator(more.begin()),
                                 std::make_move_iterator(more.end()));
                }
                return cases;
            }};
}

}  // namespace cvn::reliability
