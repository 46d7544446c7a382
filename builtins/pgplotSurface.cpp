// Captured giza surfaces: GIF, VGIF and TPNG files and the /WINDOWS screen
// device. giza draws these types on its "/png" device; cairo's image-surface
// creation and PNG writing are interposed here, so that the router records
// giza's surface and takes each finished page instead of giza's PNG file.
// Everything else of cairo is reached as usual; the wrappers forward
// through dlsym(RTLD_NEXT). This library is loaded ahead of cairo by every
// program that uses the router, so giza's calls reach the wrappers.
#include "pgplotSurface.h"

#include <cairo/cairo.h>
#include <cpgplot.h>
#include <dlfcn.h>
#include <gif_lib.h>
extern "C" {
#include <giza.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "safeFile.h"
#include "txOutput.h"

// One open captured device, from pgSurfaceOpen until forget deletes it. The program's file name,
// giza's scratch names, the page surface and the driver's window are tied together here, so that
// the cairo wrappers can tell whose page they see.
struct pgSurfaceDevice {
    int type = pgTypeNone;
    std::string file;
    // Private directory of giza's own (never written) page files.
    std::string scratchDirectory;
    // The file name giza is given. pageFileName cuts this prefix off again to find the page suffix
    // giza added.
    std::string scratchPrefix;
    // Page size in pixels. The cairo_image_surface_create wrapper recognises a page surface by
    // these exact numbers, so they must equal the size passed to giza.
    int width = 0;
    int height = 0;
    // Borrowed: giza holds the reference. The cairo_surface_destroy wrapper resets it to null when
    // the last reference goes, so readers must test it before use.
    cairo_surface_t *surface = nullptr;
    // Colour index 0 as last asked, for the transparent background.
    float background[3] = {1.0f, 1.0f, 1.0f};
    // While set, takePage hands no screen page over; pgSurfaceBeforeClose has already done so by
    // then.
    bool closing = false;
    // giza makes page surfaces only while a device opens or changes page;
    // an image of the page's size drawn in between is not one.
    bool pageExpected = false;
    // Counted before the file is written, so a page that failed to write still keeps
    // pgSurfaceFinish from adding a blank one.
    int pagesWritten = 0;
    // Set by takePage when a screen page ends; tells the page and env routines that the driver
    // must begin a new picture.
    bool newPage = false;
    pgWindowsDriverEntry driver = nullptr;
    pgWindowsHandOffEntry handOff = nullptr;
    int windowNumber = 0;
    // Used only when cairo's rows are padded; kept with the device so that its storage is reused
    // from one hand-off to the next.
    std::vector<uint32_t> handOffBuffer;
};

namespace {

using createFunction = cairo_surface_t *(*)(cairo_format_t, int, int);
using writeFunction = cairo_status_t (*)(cairo_surface_t *, const char *);

// The device whose surfaces giza makes now: the selected captured device.
pgSurfaceDevice *owner = nullptr;
// Every open captured device.
std::vector<pgSurfaceDevice *> liveDevices;

// RTLD_NEXT searches after this library, so the result is cairo's function and not the wrapper
// below, which would call itself without end. The lookup runs once and a null result is kept too.
createFunction realCreate() {
    static createFunction f =
        reinterpret_cast<createFunction>(dlsym(RTLD_NEXT, "cairo_image_surface_create"));
    return f;
}

writeFunction realWrite() {
    static writeFunction f =
        reinterpret_cast<writeFunction>(dlsym(RTLD_NEXT, "cairo_surface_write_to_png"));
    return f;
}

// The driver's colour table for indices 0 to 15 (black background, white
// foreground).
const unsigned char windowsColours[16][3] = {
    {0, 0, 0},       {255, 255, 255}, {255, 0, 0},     {0, 255, 0},
    {0, 0, 255},     {0, 255, 255},   {255, 0, 255},   {255, 255, 0},
    {255, 127, 0},   {127, 255, 0},   {0, 255, 127},   {0, 127, 255},
    {127, 0, 255},   {255, 0, 127},   {85, 85, 85},    {170, 170, 170},
};

// RBUF always has room for six reals, as PGPLOT's own buffer has.
void callDriver(pgSurfaceDevice *d, int opcode, float *rbuf, int *nbuf, char *chr, int *lchr) {
    // The driver takes the opcode by address, so it gets a local copy.
    int op = opcode;
    // Stands in when the caller has no text, so that the driver gets a valid buffer with length 0.
    char dummy[2] = {0, 0};
    int dummyLength = 0;
    if (!chr) {
        chr = dummy;
        lchr = &dummyLength;
    }
    // The size passed is 256 for any buffer of the caller's, so a non-null chr must really have
    // 256 bytes.
    d->driver(&op, rbuf, nbuf, chr, lchr, chr == dummy ? 1 : 256);
}

// Passes the page size as two reals, for example 800 and 600 with a count of 2. It belongs after
// the old picture has been handed over.
void sendBeginPicture(pgSurfaceDevice *d) {
    float rbuf[6] = {static_cast<float>(d->width), static_cast<float>(d->height), 0, 0, 0, 0};
    int nbuf = 2;
    callDriver(d, 11, rbuf, &nbuf, nullptr, nullptr);
}

// cpgqcr answers for the selected device, so d must be the selected one. The callers ask before a
// page ends, because the page is written inside giza's call and takePage then uses the colour
// stored here.
void askBackground(pgSurfaceDevice *d) {
    float r = 1, g = 1, b = 1;
    cpgqcr(0, &r, &g, &b);
    d->background[0] = r;
    d->background[1] = g;
    d->background[2] = b;
}

// The name of one page file: giza's page suffix ("" or "_0003") put before
// the extension of the name the user gave.
std::string pageFileName(const pgSurfaceDevice *d, const char *gizaName) {
    std::string suffix;
    const std::string name = gizaName ? gizaName : "";
    // With the prefix "/tmp/x/page", giza's "/tmp/x/page_0003.png" leaves "_0003.png" and then
    // "_0003"; a user file "plot.gif" so becomes "plot_0003.gif".
    if (name.compare(0, d->scratchPrefix.size(), d->scratchPrefix) == 0) {
        suffix = name.substr(d->scratchPrefix.size());
        if (suffix.size() >= 4 && suffix.compare(suffix.size() - 4, 4, ".png") == 0)
            suffix.resize(suffix.size() - 4);
    }
    // A first page without a suffix, a null name (the blank page of pgSurfaceFinish) and a name
    // outside the prefix all get the user's file name unchanged.
    if (suffix.empty()) return d->file;
    const std::string ext = d->type == pgTypeGif || d->type == pgTypeVgif ? ".gif" : ".png";
    std::string base = d->file;
    // The extension is taken off only when it is there: "plot" and "plot.gif" both give
    // "plot_0003.gif".
    if (base.size() >= ext.size() && base.compare(base.size() - ext.size(), ext.size(), ext) == 0)
        base.resize(base.size() - ext.size());
    return base + suffix + ext;
}

// cairo's PNG encoder (the one behind cairo_surface_write_to_png, so the
// same bytes) writing into a stream.
cairo_status_t pngToStream(void *closure, const unsigned char *data, unsigned int length) {
    // A short write is returned as an error, which makes cairo's encoder fail and writePng return
    // false.
    return std::fwrite(data, 1, length, static_cast<FILE *>(closure)) == length
               ? CAIRO_STATUS_SUCCESS
               : CAIRO_STATUS_WRITE_ERROR;
}

bool writePng(cairo_surface_t *s, FILE *out) {
    return cairo_surface_write_to_png_stream(s, pngToStream, out) == CAIRO_STATUS_SUCCESS;
}

// Works on a copy in which background pixels become transparent, so giza's own surface stays as
// drawn.
bool writeTransparentPng(pgSurfaceDevice *d, cairo_surface_t *s, FILE *out) {
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char *src = cairo_image_surface_get_data(s);
    if (!src) return false;
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    // The background is scaled to 0..255 like the pixel channels, so that both can be compared as
    // integers.
    const int br = static_cast<int>(std::lround(d->background[0] * 255.0f));
    const int bg = static_cast<int>(std::lround(d->background[1] * 255.0f));
    const int bb = static_cast<int>(std::lround(d->background[2] * 255.0f));
    for (int y = 0; y < h; ++y) {
        // Rows are found by the stride in bytes, which may exceed w * 4; the copy is packed
        // without padding.
        const uint32_t *row = reinterpret_cast<const uint32_t *>(src + static_cast<size_t>(y) * stride);
        uint32_t *out = pixels.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            // One step of difference is allowed in each channel because rounding can differ: 0.5
            // gives 127.5 and so 128 here, while the surface may hold 127.
            const bool isBackground = std::abs(r - br) <= 1 && std::abs(g - bg) <= 1 &&
                                      std::abs(b - bb) <= 1;
            // ARGB32 holds premultiplied colour, so a fully transparent pixel must be zero in all
            // four bytes. Other pixels are made fully opaque.
            out[x] = isBackground ? 0u : (p | 0xff000000u);
        }
    }
    // cairo does not copy this memory: pixels must outlive the surface, which is therefore
    // destroyed before the function returns.
    cairo_surface_t *copy = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char *>(pixels.data()), CAIRO_FORMAT_ARGB32, w, h, w * 4);
    const bool ok = writePng(copy, out);
    cairo_surface_destroy(copy);
    return ok;
}

// giflib's output into a stream.
int gifToStream(GifFileType *gif, const GifByteType *data, int length) {
    // giflib takes a returned count other than the requested one as a failed write, hence 0 after
    // a short fwrite.
    FILE *out = static_cast<FILE *>(gif->UserData);
    return length > 0 && std::fwrite(data, 1, static_cast<size_t>(length), out) !=
                             static_cast<size_t>(length)
               ? 0
               : length;
}

// Turns the page into one colour index per pixel, exactly when 256 colours suffice and by
// quantising otherwise, then gives indices and colour table to giflib as a single image.
bool writeGif(cairo_surface_t *s, FILE *out) {
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char *src = cairo_image_surface_get_data(s);
    if (!src || w <= 0 || h <= 0) return false;
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    // Taken with malloc because giflib manages raster memory with malloc and free. Until it is
    // assigned to RasterBits, each early return has to free it here.
    GifByteType *indices = static_cast<GifByteType *>(std::malloc(n));
    if (!indices) return false;

    // An exact palette while the page has at most 256 colours.
    std::unordered_map<uint32_t, int> palette;
    std::vector<uint32_t> colours;
    bool exact = true;
    for (int y = 0; y < h && exact; ++y) {
        const uint32_t *row = reinterpret_cast<const uint32_t *>(src + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            // The top byte is masked off, so that pixels differing only there share one palette
            // entry.
            const uint32_t rgb = row[x] & 0xffffffu;
            auto it = palette.find(rgb);
            int index;
            if (it == palette.end()) {
                // The 257th distinct colour ends both loops, the outer one through its test of
                // exact. The indices stored so far are then overwritten by the quantiser.
                if (colours.size() == 256) {
                    exact = false;
                    break;
                }
                index = static_cast<int>(colours.size());
                palette.emplace(rgb, index);
                colours.push_back(rgb);
            } else {
                index = it->second;
            }
            indices[static_cast<size_t>(y) * w + x] = static_cast<GifByteType>(index);
        }
    }
    int mapSize = 256;
    GifColorType quantized[256];
    if (!exact) {
        // The quantiser wants the three channels in separate arrays of n bytes, without row
        // padding.
        std::vector<GifByteType> r(n), g(n), b(n);
        for (int y = 0; y < h; ++y) {
            const uint32_t *row =
                reinterpret_cast<const uint32_t *>(src + static_cast<size_t>(y) * stride);
            for (int x = 0; x < w; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                r[i] = static_cast<GifByteType>((row[x] >> 16) & 0xff);
                g[i] = static_cast<GifByteType>((row[x] >> 8) & 0xff);
                b[i] = static_cast<GifByteType>(row[x] & 0xff);
            }
        }
        // mapSize goes in as the most colours allowed and comes back as the number used.
        if (GifQuantizeBuffer(static_cast<unsigned>(w), static_cast<unsigned>(h), &mapSize,
                              r.data(), g.data(), b.data(), indices, quantized) == GIF_ERROR) {
            std::free(indices);
            return false;
        }
        // The quantiser keeps five bits of each channel (white becomes 248):
        // each palette entry becomes the mean colour of its pixels instead.
        std::vector<double> sum(static_cast<size_t>(mapSize) * 3, 0.0);
        std::vector<long> count(static_cast<size_t>(mapSize), 0);
        for (size_t i = 0; i < n; ++i) {
            const size_t k = indices[i];
            if (k >= count.size()) continue;
            sum[3 * k] += r[i];
            sum[3 * k + 1] += g[i];
            sum[3 * k + 2] += b[i];
            ++count[k];
        }
        for (int k = 0; k < mapSize; ++k) {
            // An entry that no pixel uses keeps the quantiser's colour; dividing by its count
            // would be a division by zero.
            if (count[static_cast<size_t>(k)] == 0) continue;
            const double c = static_cast<double>(count[static_cast<size_t>(k)]);
            quantized[k].Red = static_cast<GifByteType>(std::lround(sum[3 * k] / c));
            quantized[k].Green = static_cast<GifByteType>(std::lround(sum[3 * k + 1] / c));
            quantized[k].Blue = static_cast<GifByteType>(std::lround(sum[3 * k + 2] / c));
        }
    } else {
        mapSize = static_cast<int>(colours.size());
    }
    // A GIF colour table has a power of two of entries, at least 2: one colour gives 2, five give
    // 8, 200 give 256.
    int tableSize = 2;
    while (tableSize < mapSize) tableSize *= 2;

    int error = 0;
    GifFileType *gif = EGifOpen(out, gifToStream, &error);
    if (!gif) {
        std::free(indices);
        return false;
    }
    EGifSetGifVersion(gif, true);
    ColorMapObject *map = GifMakeMapObject(tableSize, nullptr);
    for (int i = 0; i < tableSize; ++i) {
        // Entries from mapSize up to the table size only fill the table and stay black; no pixel
        // index points to them.
        GifColorType c{0, 0, 0};
        if (i < mapSize) {
            if (exact) {
                c.Red = static_cast<GifByteType>((colours[i] >> 16) & 0xff);
                c.Green = static_cast<GifByteType>((colours[i] >> 8) & 0xff);
                c.Blue = static_cast<GifByteType>(colours[i] & 0xff);
            } else {
                c = quantized[i];
            }
        }
        map->Colors[i] = c;
    }
    gif->SWidth = w;
    gif->SHeight = h;
    gif->SColorResolution = 8;
    gif->SBackGroundColor = 0;
    // From here the table belongs to the gif structure and is released with it, so this function
    // does not free it.
    gif->SColorMap = map;
    // With a null source giflib appends an empty image record, which is filled in below to cover
    // the whole screen.
    SavedImage *image = GifMakeSavedImage(gif, nullptr);
    if (!image) {
        std::free(indices);
        EGifCloseFile(gif, &error);
        return false;
    }
    image->ImageDesc.Left = 0;
    image->ImageDesc.Top = 0;
    image->ImageDesc.Width = w;
    image->ImageDesc.Height = h;
    image->ImageDesc.Interlace = false;
    // Without a table of its own the image uses the global one set above.
    image->ImageDesc.ColorMap = nullptr;
    image->RasterBits = indices;
    // EGifSpew writes and closes the file and frees everything it holds.
    return EGifSpew(gif) == GIF_OK;
}

// A page of a captured device is finished: written as the file type wants
// it, or handed to the screen.
void takePage(pgSurfaceDevice *d, cairo_surface_t *s, const char *gizaName) {
    // Drawing that cairo still holds back must reach the pixel memory before the writers or the
    // hand-off read it.
    cairo_surface_flush(s);
    // Screen pages make no file. The picture is handed over before giza clears the surface for the
    // next page, and newPage is left for the routine that caused the page end.
    if (d->type == pgTypeWindows) {
        if (!d->closing) {
            pgSurfaceHandOff(d);
            d->newPage = true;
        }
        return;
    }
    const std::string name = pageFileName(d, gizaName);
    ++d->pagesWritten;
    // The page goes to a new file that replaces an old one only when
    // complete.
    replacingFile file(name.c_str());
    if (file.isOpen()) {
        bool ok;
        if (d->type == pgTypePng)
            ok = writePng(s, file.stream());
        else if (d->type == pgTypeTpng)
            ok = writeTransparentPng(d, s, file.stream());
        else
            ok = writeGif(s, file.stream());
        if (!ok) file.fail();
    }
    // Also reached when the file could not be opened, so that a failed open, a failed encoder and
    // a failed replacement all end in the same message.
    if (!file.commit())
        tx_output("PGPLOT: could not write \"%s\": %s%s\n", name.c_str(), file.reason().c_str(),
                  previousFileNote(file.targetExisted()));
}

// The device leaves the list before it is deleted, because the cairo_surface_destroy wrapper walks
// the list and would otherwise read freed memory. The caller's pointer is dead afterwards.
void forget(pgSurfaceDevice *d) {
    liveDevices.erase(std::remove(liveDevices.begin(), liveDevices.end(), d), liveDevices.end());
    if (owner == d) owner = nullptr;
    delete d;
}

// rmdir removes only an empty directory, so the files inside go first. An empty name means there
// is nothing to remove, and clearing it at the end makes a second call harmless.
void removeScratch(pgSurfaceDevice *d) {
    if (d->scratchDirectory.empty()) return;
    if (DIR *dir = opendir(d->scratchDirectory.c_str())) {
        while (const dirent *e = readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            unlink((d->scratchDirectory + "/" + e->d_name).c_str());
        }
        closedir(dir);
    }
    rmdir(d->scratchDirectory.c_str());
    d->scratchDirectory.clear();
}

} // namespace

// ---- The interposed cairo calls --------------------------------------------------------

extern "C" __attribute__((visibility("default"))) cairo_surface_t *
cairo_image_surface_create(cairo_format_t format, int width, int height) {
    createFunction real = realCreate();
    if (!real) return nullptr;
    cairo_surface_t *s = real(format, width, height);
    // A surface counts as the page only with the page's format and exact size, and only while a
    // page is expected or none is held. On an 800 x 600 device a 100 x 80 image surface is passed
    // through unrecorded.
    if (owner && (owner->pageExpected || !owner->surface) && format == CAIRO_FORMAT_ARGB32 &&
        width == owner->width && height == owner->height)
        owner->surface = s;
    return s;
}

// A page surface that giza destroys is forgotten, so that nothing reads it
// afterwards; giza's next page surface of that size is taken instead.
extern "C" __attribute__((visibility("default"))) void cairo_surface_destroy(cairo_surface_t *surface) {
    using destroyFunction = void (*)(cairo_surface_t *);
    static destroyFunction real =
        reinterpret_cast<destroyFunction>(dlsym(RTLD_NEXT, "cairo_surface_destroy"));
    // All live devices are searched, since the surface need not be the owner's. A count of 1 means
    // this call frees it; with 2 or more it lives on and stays recorded. The count must be read
    // before the real call.
    for (pgSurfaceDevice *d : liveDevices)
        if (surface && d->surface == surface && cairo_surface_get_reference_count(surface) <= 1)
            d->surface = nullptr;
    if (real) real(surface);
}

extern "C" __attribute__((visibility("default"))) cairo_status_t
cairo_surface_write_to_png(cairo_surface_t *surface, const char *filename) {
    // takePage reports its own failures, so giza is told of success either way and writes no PNG
    // itself. A surface other than the owner's page goes to cairo's own function.
    if (owner && surface && surface == owner->surface) {
        takePage(owner, surface, filename);
        return CAIRO_STATUS_SUCCESS;
    }
    writeFunction real = realWrite();
    return real ? real(surface, filename) : CAIRO_STATUS_WRITE_ERROR;
}

// Images (PGGRAY, PGIMAG, PGPIXL) are drawn cell by cell as PGPLOT draws
// them, each cell one colour: giza leaves cairo's smoothing filter on, which
// blurs the cells into each other and into the frame.
extern "C" __attribute__((visibility("default"))) void
cairo_set_source_surface(cairo_t *cr, cairo_surface_t *surface, double x, double y) {
    using sourceFunction = void (*)(cairo_t *, cairo_surface_t *, double, double);
    static sourceFunction real =
        reinterpret_cast<sourceFunction>(dlsym(RTLD_NEXT, "cairo_set_source_surface"));
    if (!real) return;
    // The filter belongs to the pattern this call creates, so it can be set only afterwards; each
    // new source surface would start with the default filter again.
    real(cr, surface, x, y);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
}

// The screen device draws without antialiasing, as a screen driver's plain
// pen does: a frame line is a line of white pixels, not two grey ones.
extern "C" __attribute__((visibility("default"))) cairo_t *cairo_create(cairo_surface_t *target) {
    using contextFunction = cairo_t *(*)(cairo_surface_t *);
    static contextFunction real = reinterpret_cast<contextFunction>(dlsym(RTLD_NEXT, "cairo_create"));
    if (!real) return nullptr;
    cairo_t *cr = real(target);
    // Compared with the recorded page surface, so that file devices and helper surfaces keep
    // cairo's antialiasing.
    if (owner && target && target == owner->surface && owner->type == pgTypeWindows)
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    return cr;
}

// Without antialiasing a line narrower than a pixel can miss every pixel
// centre (giza's frame lines lie on whole coordinates): on the screen device
// a line is at least one pixel wide, as a screen driver's plain pen is.
extern "C" __attribute__((visibility("default"))) void cairo_set_line_width(cairo_t *cr, double width) {
    using widthFunction = void (*)(cairo_t *, double);
    static widthFunction real = reinterpret_cast<widthFunction>(dlsym(RTLD_NEXT, "cairo_set_line_width"));
    if (!real) return;
    if (owner && owner->type == pgTypeWindows && cr && owner->surface &&
        cairo_get_target(cr) == owner->surface && width > 0) {
        // The width is in user units, so its length in pixels is measured through the current
        // transformation. At a scale of 0.5 a width of 1 is 0.5 pixel; 1 / 0.5 gives a width of 2,
        // which is one pixel.
        double dx = width, dy = 0;
        cairo_user_to_device_distance(cr, &dx, &dy);
        const double device = std::hypot(dx, dy);
        // The test against zero keeps a degenerate transformation from causing a division by zero.
        if (device > 0 && device < 1.0) width /= device;
    }
    real(cr, width);
}

// ---- Devices ------------------------------------------------------------------------------

bool pgSurfaceCaptureActive() {
    // RTLD_DEFAULT gives the first definition in the program's search order. It is the wrapper
    // only when this library comes ahead of cairo, which capturing depends on; cairo's own
    // functions must be found as well.
    void *create = dlsym(RTLD_DEFAULT, "cairo_image_surface_create");
    void *write = dlsym(RTLD_DEFAULT, "cairo_surface_write_to_png");
    return create == reinterpret_cast<void *>(&cairo_image_surface_create) &&
           write == reinterpret_cast<void *>(&cairo_surface_write_to_png) && realCreate() &&
           realWrite();
}

// Prepares the scratch directory and, for the screen, the window, then lets giza open its device
// and catches the surface made meanwhile. A failure undoes the steps taken, returns null and
// leaves *id at 0.
pgSurfaceDevice *pgSurfaceOpen(const pgSurfaceOpenParameters &p, int *id) {
    *id = 0;
    // Listed at once, so that each failure path below can release the device through forget.
    auto *d = new pgSurfaceDevice;
    liveDevices.push_back(d);
    d->type = p.type;
    d->file = p.file;
    d->driver = p.windowsDriver;
    d->handOff = p.windowsHandOff;
    const char *tmp = std::getenv("TMPDIR");
    // An empty TMPDIR is treated like an unset one.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zzpgplotXXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs a writable buffer ending in
    // a zero byte.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        forget(d);
        return nullptr;
    }
    d->scratchDirectory = buffer.data();
    d->scratchPrefix = d->scratchDirectory + "/page";

    if (p.type == pgTypeWindows) {
        char chr[256] = {0};
        // Cut to 255 characters, which keeps the last of the 256 bytes zero.
        int lchr = static_cast<int>(std::min<size_t>(p.file.size(), 255));
        std::memcpy(chr, p.file.data(), static_cast<size_t>(lchr));
        float rbuf[6] = {0, 0, 0, 0, 0, 0};
        int nbuf = 0;
        int op = 9;
        d->driver(&op, rbuf, &nbuf, chr, &lchr, 256);
        // The driver answers in the same buffer: 1 in the second real means it opened, and the
        // first is then the window number.
        if (rbuf[1] != 1.0f) {
            removeScratch(d);
            forget(d);
            return nullptr;
        }
        d->windowNumber = static_cast<int>(std::lround(rbuf[0]));
        float size[6] = {0, 0, 0, 0, 0, 0};
        nbuf = 0;
        callDriver(d, 6, size, &nbuf, nullptr, nullptr);
        // The answer is read as x low, x high, y low, y high: 0, 800, 0, 600 gives 800 x 600. The
        // window must be open before its size is asked.
        d->width = static_cast<int>(std::lround(size[1] - size[0]));
        d->height = static_cast<int>(std::lround(size[3] - size[2]));
        // giza and cairo need at least one pixel each way, whatever the driver answered.
        if (d->width < 1) d->width = 1;
        if (d->height < 1) d->height = 1;
    } else if (p.type == pgTypeVgif) {
        d->width = 600;
        d->height = 800;
    } else {
        d->width = 800;
        d->height = 600;
    }

    // Set before giza is called, because the page surface is created inside that call and the
    // wrapper looks only at owner.
    owner = d;
    d->pageExpected = true;
    const int newId = giza_open_device_size("/png", d->scratchPrefix.c_str(), d->width,
                                            d->height, GIZA_UNITS_PIXELS);
    d->pageExpected = false;
    // An identifier alone is not enough: without a recorded surface no page could be taken, so
    // giza's device is closed again and the open fails.
    if (newId <= 0 || !d->surface) {
        if (newId > 0) {
            d->closing = true;
            cpgclos();
        }
        owner = nullptr;
        if (p.type == pgTypeWindows) {
            // The window was opened before giza was asked, so the driver has to close it when
            // giza's part fails.
            float rbuf[6] = {0, 0, 0, 0, 0, 0};
            int nbuf = 0;
            callDriver(d, 10, rbuf, &nbuf, nullptr, nullptr);
        }
        removeScratch(d);
        forget(d);
        return nullptr;
    }
    if (p.type == pgTypeWindows) {
        // The colours come before the erase, because cpgeras paints with colour index 0, which
        // this table makes black.
        for (int i = 0; i < 16; ++i)
            cpgscr(i, windowsColours[i][0] / 255.0f, windowsColours[i][1] / 255.0f,
                   windowsColours[i][2] / 255.0f);
        cpgeras();
        sendBeginPicture(d);
    }
    // Asked after the screen's colours are set, so that background holds the colour in force.
    askBackground(d);
    *id = newId;
    return d;
}

int pgSurfaceWindowNumber(const pgSurfaceDevice *d) { return d ? d->windowNumber : 0; }

// Null is allowed and stands for a device that is not captured: with no owner the wrappers record
// no surface and take no page.
void pgSurfaceSelected(pgSurfaceDevice *d) {
    owner = d;
    if (d && d->type == pgTypeWindows) {
        // The driver keeps track of its current window, so it is told the number whenever a screen
        // device is selected.
        float rbuf[6] = {1.0f, static_cast<float>(d->windowNumber), 0, 0, 0, 0};
        int nbuf = 2;
        callDriver(d, 8, rbuf, &nbuf, nullptr, nullptr);
    }
}

// The old page is finished and the new surface made inside cpgpage, so the background is asked and
// pageExpected raised before it. The new picture is begun after it, and only when takePage saw a
// page end.
void pgSurfacePage(pgSurfaceDevice *d) {
    owner = d;
    askBackground(d);
    d->pageExpected = true;
    cpgpage();
    d->pageExpected = false;
    if (d->newPage && d->type == pgTypeWindows) sendBeginPicture(d);
    d->newPage = false;
}

// Used as a pair with pgSurfaceAfterEnv around the env call, which changes the page itself. If the
// second half were left out, pageExpected would stay set and an image of the page's size could be
// taken for the page.
void pgSurfaceBeforeEnv(pgSurfaceDevice *d) {
    owner = d;
    askBackground(d);
    d->newPage = false;
    d->pageExpected = true;
}

void pgSurfaceAfterEnv(pgSurfaceDevice *d) {
    d->pageExpected = false;
    if (d->newPage && d->type == pgTypeWindows) sendBeginPicture(d);
    d->newPage = false;
}

void pgSurfaceColourRange(pgSurfaceDevice *d, int *low, int *high) {
    // The range is read from the last two reals; 0 and 255 stand if the driver leaves them alone.
    // The driver is called without a test, so d must be a screen device.
    float rbuf[6] = {0, 0, 0, 0, 0, 255};
    int nbuf = 0;
    callDriver(d, 2, rbuf, &nbuf, nullptr, nullptr);
    *low = static_cast<int>(std::lround(rbuf[4]));
    *high = static_cast<int>(std::lround(rbuf[5]));
}

// Does nothing for a null device, a file device, a lost surface or a missing entry, so callers
// need not test these.
void pgSurfaceHandOff(pgSurfaceDevice *d) {
    if (!d || d->type != pgTypeWindows || !d->surface || !d->handOff) return;
    cairo_surface_flush(d->surface);
    const unsigned char *data = cairo_image_surface_get_data(d->surface);
    if (!data) return;
    const int stride = cairo_image_surface_get_stride(d->surface);
    // Rows without padding can be passed straight from cairo's memory; otherwise they are first
    // packed, because the receiver is given no stride and expects width * height pixels in
    // sequence.
    if (stride == d->width * 4) {
        d->handOff(reinterpret_cast<const uint32_t *>(data), d->width, d->height);
        return;
    }
    d->handOffBuffer.resize(static_cast<size_t>(d->width) * d->height);
    for (int y = 0; y < d->height; ++y)
        std::memcpy(d->handOffBuffer.data() + static_cast<size_t>(y) * d->width,
                    data + static_cast<size_t>(y) * stride, static_cast<size_t>(d->width) * 4);
    d->handOff(d->handOffBuffer.data(), d->width, d->height);
}

// Comes before giza closes the device, while the surface still exists. Only a screen device is
// marked as closing: a file device still needs takePage to write its last page during the close.
void pgSurfaceBeforeClose(pgSurfaceDevice *d) {
    owner = d;
    askBackground(d);
    if (d->type == pgTypeWindows) pgSurfaceHandOff(d);
    d->closing = d->type == pgTypeWindows;
}

// The last step, after giza has closed the device: the driver's window is closed, the scratch
// files are removed and d is deleted, so the caller must drop its pointer.
void pgSurfaceFinish(pgSurfaceDevice *d) {
    // giza writes no page that nothing was drawn on; PGPLOT's file devices
    // leave a page of background all the same.
    if (d->type != pgTypeWindows && d->pagesWritten == 0) {
        // cairo's own function is used, not the wrapper, so the blank surface is never recorded as
        // giza's page. The null name below gives it the user's plain file name.
        createFunction create = realCreate();
        if (cairo_surface_t *blank = create ? create(CAIRO_FORMAT_ARGB32, d->width, d->height) : nullptr) {
            cairo_t *cr = cairo_create(blank);
            cairo_set_source_rgb(cr, d->background[0], d->background[1], d->background[2]);
            cairo_paint(cr);
            cairo_destroy(cr);
            takePage(d, blank, nullptr);
            cairo_surface_destroy(blank);
        }
    }
    if (d->type == pgTypeWindows) {
        float rbuf[6] = {0, 0, 0, 0, 0, 0};
        int nbuf = 0;
        callDriver(d, 10, rbuf, &nbuf, nullptr, nullptr);
    }
    if (owner == d) owner = nullptr;
    removeScratch(d);
    forget(d);
}

// Converts world coordinates to pixels for the driver, waits for a key and converts the answer
// back. On false, *rx, *ry and *key are untouched.
bool pgSurfaceReadCursor(pgSurfaceDevice *d, int mode, float xref, float yref, float x, float y,
                         float *rx, float *ry, char *key) {
    if (!d || d->type != pgTypeWindows) return false;
    // The window is brought up to date first, so that the user points at everything drawn so far.
    pgSurfaceHandOff(d);
    float vx1, vx2, vy1, vy2, wx1, wx2, wy1, wy2;
    // Unit 3 asks for the viewport in pixels, the driver's unit; cpgqwin gives the same rectangle
    // in world units.
    cpgqvp(3, &vx1, &vx2, &vy1, &vy2);
    cpgqwin(&wx1, &wx2, &wy1, &wy2);
    // Pixels per world unit, negative for a reversed axis. A window of no extent gets 1 instead of
    // a division by zero.
    const float sx = wx2 != wx1 ? (vx2 - vx1) / (wx2 - wx1) : 1.0f;
    const float sy = wy2 != wy1 ? (vy2 - vy1) / (wy2 - wy1) : 1.0f;
    // With a viewport of 80 to 720 and a window of 0 to 10 the scale is 64, so world 2.5 becomes
    // pixel 240; on return (240 - 80) / 64 gives 2.5 again.
    auto toDeviceX = [&](float v) { return vx1 + (v - wx1) * sx; };
    auto toDeviceY = [&](float v) { return vy1 + (v - wy1) * sy; };
    float rbuf[6] = {toDeviceX(x), toDeviceY(y), toDeviceX(xref), toDeviceY(yref),
                     static_cast<float>(mode < 0 ? 0 : mode), 0};
    int nbuf = 5;
    char chr[256] = {0};
    int lchr = 0;
    int op = 17;
    d->driver(&op, rbuf, &nbuf, chr, &lchr, 256);
    // The driver sets the count of reals it returns; fewer than two means there is no position to
    // convert.
    if (nbuf < 2) return false;
    *rx = sx != 0 ? wx1 + (rbuf[0] - vx1) / sx : wx1;
    *ry = sy != 0 ? wy1 + (rbuf[1] - vy1) / sy : wy1;
    *key = chr[0];
    return true;
}

// Direct access to the page of the selected captured device; null, with the outputs untouched,
// when there is none. The stride is in bytes. After writing to the pixels, pgSurfacePixelsChanged
// must be called.
unsigned char *pgSurfacePixels(int *width, int *height, int *stride) {
    if (!owner || !owner->surface) return nullptr;
    cairo_surface_flush(owner->surface);
    *width = cairo_image_surface_get_width(owner->surface);
    *height = cairo_image_surface_get_height(owner->surface);
    *stride = cairo_image_surface_get_stride(owner->surface);
    return cairo_image_surface_get_data(owner->surface);
}

void pgSurfacePixelsChanged() {
    // Tells cairo that the memory was changed behind its back, so that later drawing does not rely
    // on an older cached copy.
    if (owner && owner->surface) cairo_surface_mark_dirty(owner->surface);
}
