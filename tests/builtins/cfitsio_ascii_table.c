/* Writes an ASCII table extension with CFITSIO, for the tests that read
 * ASCII tables written by other programs.
 * Usage: cfitsio_ascii_table OUT.fits
 * Columns: NAME A8, COUNT I6, FLAGGED I8 (TNULL "-99"), BIG I20, RATIO F10.4
 * (TNULL "NULL"), FLUX E15.7 (TSCAL 2.5, TZERO -1), TIME D25.17; 6 rows.
 * CFITSIO writes 64-bit integers through doubles: the BIG values are ones a
 * double holds exactly. */
#include <fitsio.h>
#include <stdio.h>

#define ROWS 6

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUT.fits\n", argv[0]);
        return 2;
    }
    char path[4096];
    snprintf(path, sizeof path, "!%s", argv[1]); /* "!": replace an existing file */
    int status = 0;
    fitsfile *f = NULL;
    char *ttype[] = {"NAME", "COUNT", "FLAGGED", "BIG", "RATIO", "FLUX", "TIME"};
    char *tform[] = {"A8", "I6", "I8", "I20", "F10.4", "E15.7", "D25.17"};
    char *tunit[] = {"", "", "", "", "", "Jy", "d"};
    char *names[ROWS] = {"alpha", "b", "", "gamma ray", "delta", "eps ilon"};
    long counts[ROWS] = {0, 1, -2, 99999, -99999, 42};
    long flagged[ROWS] = {5, -99, 1234567, -7, -99, 0};
    LONGLONG big[ROWS] = {0, 4611686018427387904LL, -9223372036854775807LL - 1, 4294967295LL,
                          -4294967296LL, 123456789012LL};
    double ratio[ROWS] = {1.5, -2.25, -999.0, 0.0001, 12345.6789, -999.0};
    double flux[ROWS] = {-1.0, 0.0, 2.5, 1e10, -3.75e-5, 123.456};
    double times[ROWS] = {55000.5, -1e-300, 1e300, 0.1, 2.220446049250313e-16, -123456.789};

    fits_create_file(&f, path, &status);
    fits_create_img(f, 8, 0, NULL, &status);
    fits_create_tbl(f, ASCII_TBL, ROWS, 7, ttype, tform, tunit, "CFITSIO", &status);
    fits_write_key_str(f, "TNULL3", "-99", "undefined value", &status);
    fits_write_key_str(f, "TNULL5", "NULL", "undefined value", &status);
    fits_write_key_dbl(f, "TSCAL6", 2.5, -15, "scale", &status);
    fits_write_key_dbl(f, "TZERO6", -1.0, -15, "offset", &status);
    fits_set_atblnull(f, 3, "-99", &status);
    fits_set_atblnull(f, 5, "NULL", &status);
    fits_set_tscale(f, 6, 2.5, -1.0, &status);

    long nullLong = -99;
    double nullDouble = -999.0;
    fits_write_col_str(f, 1, 1, 1, ROWS, names, &status);
    fits_write_col(f, TLONG, 2, 1, 1, ROWS, counts, &status);
    fits_write_colnull(f, TLONG, 3, 1, 1, ROWS, flagged, &nullLong, &status);
    fits_write_col(f, TLONGLONG, 4, 1, 1, ROWS, big, &status);
    fits_write_colnull(f, TDOUBLE, 5, 1, 1, ROWS, ratio, &nullDouble, &status);
    fits_write_col(f, TDOUBLE, 6, 1, 1, ROWS, flux, &status);
    fits_write_col(f, TDOUBLE, 7, 1, 1, ROWS, times, &status);
    fits_close_file(f, &status);
    if (status) {
        fits_report_error(stderr, status);
        return 1;
    }
    return 0;
}
