// Writing speed of Fits::WriteFITS against CFITSIO and astropy, all in one
// run, each writing a 4096 x 4096 R4 image to a new file in the same
// directory (the file is removed before each timed write, outside the
// timing):
//   Fits::WriteFITS                       (target <= 1.1 x CFITSIO)
//   CFITSIO fits_create_file + fits_create_img + fits_write_pix + close
//   astropy fits.PrimaryHDU(data).writeto(path)
// Usage: write_fits [runs] [directory]
#include <fitsio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Fits.h"
#include "bench_common.h"

using bench::seconds;
using bench::summarize;
using bench::Timing;

namespace {

bool writeWithCfitsio(const std::string &path, float *data, long n1, long n2) {
    fitsfile *fptr = nullptr;
    int status = 0;
    long naxes[2] = {n1, n2};
    long first[2] = {1, 1};
    fits_create_file(&fptr, path.c_str(), &status);
    fits_create_img(fptr, FLOAT_IMG, 2, naxes, &status);
    fits_write_pix(fptr, TFLOAT, first, static_cast<LONGLONG>(n1) * n2, data, &status);
    fits_close_file(fptr, &status);
    return status == 0;
}

} // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const std::string dir = argc > 2 ? argv[2] : "/tmp";
    const long n1 = 4096, n2 = 4096;
    const std::string ours = dir + "/zz_bench_write_fits.fits";
    const std::string theirs = dir + "/zz_bench_write_cfitsio.fits";

    Fits f;
    if (!f.create(n1, n2, Fits::R4)) return 1;
    for (txint64 i = 0; i < f.elementCount; ++i) f.r4data[i] = float(i % 1000) * 0.5f - 3.0f;

    // The two C++ sides alternate, so that both see the same state of the
    // page cache and of the disk.
    std::vector<double> fitsTimes, cfitsioTimes;
    for (int r = 0; r < runs; ++r) {
        std::remove(ours.c_str());
        double t0 = seconds();
        if (!f.WriteFITS(ours.c_str())) return 1;
        fitsTimes.push_back(seconds() - t0);

        std::remove(theirs.c_str());
        t0 = seconds();
        if (!writeWithCfitsio(theirs, f.r4data, n1, n2)) {
            std::fprintf(stderr, "CFITSIO failed\n");
            return 1;
        }
        cfitsioTimes.push_back(seconds() - t0);
    }
    std::remove(ours.c_str());
    std::remove(theirs.c_str());
    const Timing fits = summarize(fitsTimes), cfitsio = summarize(cfitsioTimes);

    const std::string cmd = std::string("/usr/bin/python3 ") + ZZ_BENCH_DIR +
                            "/write_fits_astropy.py " + std::to_string(runs) + " " + dir;
    std::map<std::string, Timing> peer;
    const bool ran = bench::peerTimings(cmd, &peer);
    const Timing astropy = peer["writeto"];
    if (!ran || astropy.best <= 0) {
        std::fprintf(stderr, "the astropy side did not run\n");
        return 1;
    }

    std::printf("%d runs, best / median seconds, 4096 x 4096 R4 to %s\n", runs, dir.c_str());
    std::printf("Fits::WriteFITS      %.6f / %.6f\n", fits.best, fits.median);
    std::printf("CFITSIO write_pix    %.6f / %.6f   ratio Fits/CFITSIO %.2f / %.2f (target 1.1)\n",
                cfitsio.best, cfitsio.median, fits.best / cfitsio.best,
                fits.median / cfitsio.median);
    std::printf("astropy writeto      %.6f / %.6f   ratio Fits/astropy %.2f / %.2f\n", astropy.best,
                astropy.median, fits.best / astropy.best, fits.median / astropy.median);
    return 0;
}
