// What the Folivo close cases share: the window with Folivo's real panel
// on its right pane, its Office exports through a LibreOffice stand-in that
// takes far longer than the real one and notes every process group it runs
// in, the PDFs it imports and pages through, and what a close may leave
// behind (soffice groups, the import and export folders, running threads).
#pragma once

#include "support/fixtures/pane_fixture.h"
#include "support/fixtures/soffice_stand_in.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace cvn::studios {
class PdfEditStudio;
}  // namespace cvn::studios

namespace cvn::reliability {

// The PDFs every case takes, made once per run: a large one that takes
// the import a while, and one whose pages take each preview a while.
struct FolivoFixtures {
    QString large_pdf;
    QString paged_pdf;
    int paged_pages = 0;
};
const FolivoFixtures& folivo_fixtures();

// The stand-in's export outlasts every case: a close must end it, never
// wait it out.
inline constexpr int OFFICE_EXPORT_SECONDS = 30;

class FolivoStage {
public:
    FolivoStage();
    ~FolivoStage();
    FolivoStage(const FolivoStage&) = delete;
    FolivoStage& operator=(const FolivoStage&) = delete;

    test::TestWindow& window() { return panes_.window(); }
    // Opens Folivo on the right pane with `paths`; throws when it does not open.
    studios::PdfEditStudio& open(const QStringList& paths);
    // A Word document in the left pane's folder.
    QString office_document();

    // What is still there after the close: the stand-in's live process
    // groups, the import and export folders made since the stage was set
    // up, and each running thread of the window's and of the panel's.
    QStringList live_office_groups() const;
    QStringList new_temp_folders() const;
    QStringList running_threads();

private:
    std::unique_ptr<test::SofficeStandIn> office_;
    test::TwoFolders panes_;
    QStringList temp_before_;
};

}  // namespace cvn::reliability
