// Reading speed of Fits::ReadFits and Fits::readPlane against CFITSIO and
// astropy, all in one run with a warm page cache, each read into a fresh
// array:
//   a 4096 x 4096 R4 image              (target <= 1.1 x CFITSIO, < astropy)
//   a 512^3 R4 cube                     (target <= 1.1 x CFITSIO, < astropy)
//   readPlane over all 512 planes       (target <= 1.1 x CFITSIO fits_read_pix per plane)
//   the gzip copy of the image          (target <= 1.2 x CFITSIO)
// and the peak resident size of a process that reads only the cube with
// Fits::ReadFits (target <= 1.05 x the data size).
// Usage: read_fits [runs] [directory]; read_fits --peak <file> is the
// process the peak is measured in.
//
// read_fits --scaled [runs] [directory]: readfits of a 4096 x 4096 BITPIX
// 16 image with BSCALE, BZERO and blank elements against astropy's
// fits.getdata (target <= 0.7 x).
//
// read_fits --gzip [runs] [directory]: only readfits of the gzip copy of the
// 4096 x 4096 R4 image as the language runs it (each read a new array, the
// one before dropped) against a raw gzread of the same file into one reused
// buffer, the two in turn (target <= 1.2 x), with the growth of the peak
// resident size over the start of the case.
#include <fitsio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Fits.h"
#include "bench_common.h"

using bench::median;
using bench::seconds;
using bench::statusKilobytes;

namespace {

bool writeFile(const std::string &path, txint64 n1, txint64 n2, txint64 n3) {
    if (std::ifstream(path)) return true;
    Fits f;
    if (!f.create(n1, n2, n3, Fits::R4)) return false;
    for (txint64 i = 0; i < f.elementCount; ++i) f.r4data[i] = float(i % 1000) * 0.25f - 7.0f;
    return f.WriteFITS(path.c_str());
}

bool gzipFile(const std::string &from, const std::string &to) {
    if (std::ifstream(to)) return true;
    std::ifstream in(from, std::ios::binary);
    gzFile out = gzopen(to.c_str(), "wb6");
    if (!in || !out) return false;
    std::vector<char> buffer(1 << 20);
    while (in) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        const std::streamsize n = in.gcount();
        if (n > 0 && gzwrite(out, buffer.data(), unsigned(n)) != int(n)) return false;
    }
    return gzclose(out) == Z_OK;
}

// Whole primary array into a fresh buffer with fits_read_pix.
bool cfitsioRead(const std::string &path, txint64 expected) {
    fitsfile *fp = nullptr;
    int status = 0, naxis = 0;
    long naxes[3] = {1, 1, 1};
    fits_open_file(&fp, path.c_str(), READONLY, &status);
    fits_get_img_dim(fp, &naxis, &status);
    fits_get_img_size(fp, 3, naxes, &status);
    const LONGLONG n = LONGLONG(naxes[0]) * naxes[1] * (naxis > 2 ? naxes[2] : 1);
    float *data = static_cast<float *>(std::malloc(size_t(n) * sizeof(float)));
    long first[3] = {1, 1, 1};
    int anynul = 0;
    fits_read_pix(fp, TFLOAT, first, n, nullptr, data, &anynul, &status);
    fits_close_file(fp, &status);
    const bool ok =
        status == 0 && n == expected && data[n - 1] == float((n - 1) % 1000) * 0.25f - 7.0f;
    std::free(data);
    return ok;
}

bool cfitsioPlanes(const std::string &path, int planes, long plane) {
    fitsfile *fp = nullptr;
    int status = 0, anynul = 0;
    fits_open_file(&fp, path.c_str(), READONLY, &status);
    std::vector<float> data(static_cast<size_t>(plane));
    for (long k = 1; k <= planes && status == 0; ++k) {
        long first[3] = {1, 1, k};
        fits_read_pix(fp, TFLOAT, first, plane, nullptr, data.data(), &anynul, &status);
    }
    fits_close_file(fp, &status);
    return status == 0;
}

bool oursRead(const std::string &path, txint64 expected) {
    Fits f;
    return f.ReadFits(path.c_str()) && f.elementCount == expected;
}

bool oursPlanes(const std::string &path, int planes) {
    Fits f;
    if (!f.openFile(path.c_str()) || f.readHeader() < 0 || !f.parseHeader()) return false;
    for (int k = 1; k <= planes; ++k)
        if (!f.readPlane(k)) return false;
    return f.closeFile();
}

template <typename F> double timeRuns(int runs, F &&f) {
    std::vector<double> t;
    for (int r = 0; r < runs; ++r) {
        const double t0 = seconds();
        if (!f()) {
            std::fprintf(stderr, "a read failed\n");
            std::exit(1);
        }
        t.push_back(seconds() - t0);
    }
    return median(t);
}

// astropy's median seconds for fits.getdata(path, memmap=False).
double astropySeconds(const std::string &path, int runs) {
    const std::string cmd = "/usr/bin/python3 " + std::string(ZZ_BENCH_DIR) +
                            "/read_fits_astropy.py " + path + " " + std::to_string(runs);
    FILE *p = popen(cmd.c_str(), "r");
    double t = -1.0;
    if (p) {
        if (std::fscanf(p, "%lf", &t) != 1) t = -1.0;
        pclose(p);
    }
    return t;
}

// The whole gzip stream (header and data) into `buffer`, reused from call
// to call: the inflating alone.
bool rawGzread(const std::string &path, std::vector<char> &buffer, txint64 expected) {
    gzFile in = gzopen(path.c_str(), "rb");
    if (!in) return false;
    const int got = gzread(in, buffer.data(), static_cast<unsigned>(buffer.size()));
    gzclose(in);
    return got >= expected;
}

void report(const char *what, double ours, double peer, const char *peerName, double target);

// A 4096 x 4096 BITPIX 16 image with BSCALE 0.01, BZERO 1000 and BLANK
// -32768, one element in a hundred blank.
bool writeScaledFile(const std::string &path, txint64 n) {
    if (std::ifstream(path)) return true;
    Fits f;
    if (!f.create(n, n, Fits::I2)) return false;
    uint32_t state = 12345;
    for (txint64 i = 0; i < f.elementCount; ++i) {
        state = state * 1664525u + 1013904223u;
        f.i2data[i] = (state >> 8) % 100 == 0 ? int16_t(-32768) : int16_t((state >> 12) % 40000 - 20000);
    }
    f.bscale = 0.01;
    f.bzero = 1000.0;
    f.updateHeader();
    f.setIntKey("BLANK", -32768);
    return f.WriteFITS(path.c_str());
}

// readfits of the scaled 16-bit image with blanks as the language runs it
// (each read a new array, the one before dropped) against astropy's
// fits.getdata, in rounds that take turns (target <= 0.7 x).
int scaledMain(int runs, const std::string &dir) {
    const txint64 n = 4096;
    const std::string path = dir + "/zz_bench_read_scaled16.fits";
    if (!writeScaledFile(path, n)) {
        std::fprintf(stderr, "could not write the file\n");
        return 1;
    }
    Fits *held = nullptr;
    auto ours = [&] {
        Fits *next = new Fits;
        const bool ok = next->ReadFits(path.c_str()) && next->elementCount == n * n &&
                        next->bitpix == Fits::R4;
        delete held;
        held = next;
        return ok;
    };
    ours();
    std::vector<double> a, b;
    for (int round = 0; round < 3; ++round) {
        a.push_back(timeRuns(runs, ours));
        b.push_back(astropySeconds(path, runs));
    }
    delete held;
    std::printf("readfits of a 4096^2 BITPIX 16 image, BSCALE 0.01, BZERO 1000, 1%% BLANK, "
                "3 rounds of %d runs each in turn, medians\n",
                runs);
    report("scaled 16-bit 4096^2", median(a), median(b), "astropy", 0.7);
    return 0;
}

int gzipMain(int runs, const std::string &dir) {
    const std::string image = dir + "/zz_bench_read_image.fits";
    const std::string gz = dir + "/zz_bench_read_image_gz.fits";
    if (!writeFile(image, 4096, 4096, 1) || !gzipFile(image, gz)) {
        std::fprintf(stderr, "could not write the files\n");
        return 1;
    }
    const txint64 n = 4096LL * 4096;
    const txint64 bytes = n * 4;
    std::vector<char> buffer(static_cast<size_t>(bytes + (1 << 20)), 1);
    Fits *held = nullptr;
    // a = readfits(name): the new array is read while the old one lives.
    auto ours = [&] {
        Fits *next = new Fits;
        const bool ok = next->ReadFits(gz.c_str()) && next->elementCount == n;
        delete held;
        held = next;
        return ok;
    };
    auto peer = [&] { return rawGzread(gz, buffer, bytes); };
    ours();
    peer();
    const long base = statusKilobytes("VmRSS:");
    const bool reset = bench::resetPeak();
    std::vector<double> a, b;
    for (int r = 0; r < runs; ++r) {
        a.push_back(timeRuns(1, ours));
        b.push_back(timeRuns(1, peer));
    }
    const long growth = reset ? statusKilobytes("VmHWM:") - base : -1;
    const double o = median(a), p = median(b);
    std::printf("readfits of a 4096^2 R4 .fits.gz, %d runs each in turn, medians\n", runs);
    report("gzip image 4096^2 R4", o, p, "gzread", 1.2);
    std::printf("%-28s peak RSS grew %.1f MiB over the start (one array is %.1f MiB)\n",
                "gzip image 4096^2 R4", growth / 1024.0, bytes / 1048576.0);
    delete held;
    return 0;
}

void report(const char *what, double ours, double peer, const char *peerName, double target) {
    std::printf("%-28s ours %8.4f s   %-8s %8.4f s   ratio %5.3f  (target <= %.2f)%s\n", what, ours,
                peerName, peer, ours / peer, target, ours / peer <= target ? "" : "  MISSED");
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--peak") == 0) {
        Fits f;
        if (!f.ReadFits(argv[2])) return 1;
        std::printf("%ld %lld\n", statusKilobytes("VmHWM:"),
                    static_cast<long long>(f.allocatedBytes));
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--scaled") == 0)
        return scaledMain(argc > 2 ? std::max(1, std::atoi(argv[2])) : 9,
                          argc > 3 ? argv[3] : "/tmp");
    if (argc > 1 && std::strcmp(argv[1], "--gzip") == 0)
        return gzipMain(argc > 2 ? std::max(1, std::atoi(argv[2])) : 9,
                        argc > 3 ? argv[3] : "/tmp");
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string dir = argc > 2 ? argv[2] : "/tmp";
    const std::string image = dir + "/zz_bench_read_image.fits";
    const std::string cube = dir + "/zz_bench_read_cube.fits";
    const std::string gz = dir + "/zz_bench_read_image_gz.fits";
    if (!writeFile(image, 4096, 4096, 1) || !writeFile(cube, 512, 512, 512) ||
        !gzipFile(image, gz)) {
        std::fprintf(stderr, "could not write the files\n");
        return 1;
    }
    const txint64 nImage = 4096LL * 4096, nCube = 512LL * 512 * 512;

    // Warm the page cache (and both libraries) once.
    oursRead(image, nImage);
    cfitsioRead(image, nImage);
    oursRead(cube, nCube);
    cfitsioRead(cube, nCube);

    double ours = 0, peer = 0, astro = 0;
    // The two C++ sides alternate run by run.
    std::vector<double> a, b;
    auto pair = [&](auto &&mine, auto &&theirs) {
        a.clear();
        b.clear();
        for (int r = 0; r < runs; ++r) {
            a.push_back(timeRuns(1, mine));
            b.push_back(timeRuns(1, theirs));
        }
        ours = median(a);
        peer = median(b);
    };

    pair([&] { return oursRead(image, nImage); }, [&] { return cfitsioRead(image, nImage); });
    astro = astropySeconds(image, runs);
    report("image 4096^2 R4", ours, peer, "CFITSIO", 1.1);
    report("image 4096^2 R4", ours, astro, "astropy", 1.0);

    pair([&] { return oursRead(cube, nCube); }, [&] { return cfitsioRead(cube, nCube); });
    astro = astropySeconds(cube, runs);
    report("cube 512^3 R4", ours, peer, "CFITSIO", 1.1);
    report("cube 512^3 R4", ours, astro, "astropy", 1.0);

    pair([&] { return oursPlanes(cube, 512); },
         [&] { return cfitsioPlanes(cube, 512, 512L * 512); });
    report("readPlane x 512", ours, peer, "CFITSIO", 1.1);

    pair([&] { return oursRead(gz, nImage); }, [&] { return cfitsioRead(gz, nImage); });
    report("gzip image 4096^2 R4", ours, peer, "CFITSIO", 1.2);

    // Peak resident size of a process that reads only the cube.
    char exe[4096];
    const ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (len > 0) {
        exe[len] = '\0';
        FILE *p = popen((std::string(exe) + " --peak " + cube).c_str(), "r");
        long hwm = 0;
        long long bytes = 0;
        if (p && std::fscanf(p, "%ld %lld", &hwm, &bytes) == 2) {
            const double data = double(nCube) * 4.0;
            std::printf("%-28s peak RSS %.1f MB for %.1f MB of data: ratio %5.3f  (target <= "
                        "1.05)%s\n",
                        "cube 512^3 R4", hwm / 1024.0, data / 1048576.0, hwm * 1024.0 / data,
                        hwm * 1024.0 / data <= 1.05 ? "" : "  MISSED");
        }
        if (p) pclose(p);
    }
    return 0;
}
