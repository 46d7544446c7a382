// Every image-reduction and filter dialog's Help button opens a page that
// the build made.
#include <QDesktopServices>
#include <QFile>

#include "ZenSettings.h"
#include "helpPages.h"
#include "imFilterAiry.h"
#include "imFilterEllipse.h"
#include "imFilterGauss.h"
#include "imFilterMoffat.h"
#include "imRedArithImage.h"
#include "imRedArithNumber.h"
#include "imRedCblank.h"
#include "imRedCorrmap.h"
#include "imRedCreatePSF.h"
#include "imRedCrop.h"
#include "imRedEllipticalProfile.h"
#include "imRedEvalVelmap.h"
#include "imRedLongslit.h"
#include "imRedLucy.h"
#include "imRedRebin.h"
#include "imRedResize.h"
#include "imRedRotate.h"
#include "imRedSetWCS.h"
#include "imRedShift.h"
#include "imRedSmooth.h"
#include "imRedSmoothSubtract.h"
#include "imRedVelmap.h"
#include "imRedVoronoi.h"
#include "imRedWien.h"
#include "imred_support.h"
#include "url_catcher.h"
#include "test_paths.h"

namespace {

// Opens one dialog directly through its createAndShow, clicks Help and checks the address that was
// asked for. The test below first routes file addresses to the catcher and settles the help path;
// without both, no call here could succeed. The list of caught addresses is emptied before each
// click, so exactly one entry must belong to this dialog. A failed ASSERT leaves just this helper,
// so the remaining dialogs are still tried, and the last parameter names the dialog in the
// message.
template <typename T> void expectHelpPageOf(gui::windowHarness &h, urlCatcher &files, const char *what) {
    T::createAndShow(h.window);
    T *d = imred::openDialog<T>();
    ASSERT_NE(d, nullptr) << what;
    files.urls.clear();
    imred::click(imred::button(d, "Help"));
    // A dialog that finds no page reports that on the console, so the last console line is added
    // to the failure message.
    ASSERT_EQ(files.urls.size(), 1) << what << ": " << h.consoleLines().last().toStdString();
    // Asking for an address does not prove that there is a page behind it, so the file itself is
    // looked up on disk.
    EXPECT_TRUE(QFile::exists(files.urls[0].toLocalFile())) << what;
    // Help leaves the dialog open, so it is removed here before the next one is created.
    delete d;
}

} // namespace

TEST(ImRedHelp, EveryDialogsHelpButtonOpensAPage) {
    urlCatcher files;
    // Qt now calls the handle slot of the catcher for file addresses and does not pass them to the
    // desktop, so no browser starts during the run.
    QDesktopServices::setUrlHandler("file", &files, "handle");
    gui::windowHarness h;
    settings.helppath = "/";
    // The help path is worked out from the location of the built program, and this has to happen
    // before the first Help click, which reads it.
    settleHelpPath(QString::fromStdString(ZZ_BINARY_DIR + "/bin/zizuziv"));
    // The filter dialogs take their preset sizes and centres from the current array, so one is put
    // in place first.
    imred::makeCurrent("buffer1");
    expectHelpPageOf<imFilterGauss>(h, files, "gauss");
    expectHelpPageOf<imFilterEllipse>(h, files, "ellipse");
    expectHelpPageOf<imFilterMoffat>(h, files, "moffat");
    expectHelpPageOf<imFilterAiry>(h, files, "airy");
    expectHelpPageOf<imRedArithImage>(h, files, "arithmetic with an image");
    expectHelpPageOf<imRedArithNumber>(h, files, "arithmetic with a number");
    expectHelpPageOf<imRedCblank>(h, files, "cblank");
    expectHelpPageOf<imRedCorrmap>(h, files, "correlmap");
    expectHelpPageOf<imRedCreatePSF>(h, files, "psf");
    expectHelpPageOf<imRedCrop>(h, files, "crop");
    expectHelpPageOf<imRedEllipticalProfile>(h, files, "ellipticalprofile");
    expectHelpPageOf<imRedEvalVelmap>(h, files, "evalvelmap");
    expectHelpPageOf<imRedLongslit>(h, files, "longslit");
    expectHelpPageOf<imRedLucy>(h, files, "lucy");
    expectHelpPageOf<imRedRebin>(h, files, "rebin");
    expectHelpPageOf<imRedResize>(h, files, "resize");
    expectHelpPageOf<imRedRotate>(h, files, "rotate");
    expectHelpPageOf<imRedSetWCS>(h, files, "setwcs");
    expectHelpPageOf<imRedShift>(h, files, "shift");
    expectHelpPageOf<imRedSmooth>(h, files, "smooth");
    expectHelpPageOf<imRedSmoothSubtract>(h, files, "smooth and subtract");
    expectHelpPageOf<imRedVelmap>(h, files, "velmap");
    expectHelpPageOf<imRedVoronoi>(h, files, "voronoi");
    expectHelpPageOf<imRedWien>(h, files, "wien");
    // The handler must be removed while the catcher still exists, because it is a local object and
    // Qt would otherwise keep a handler for a destroyed one.
    QDesktopServices::unsetUrlHandler("file");
}
