#pragma once
// Sexagesimal values and the precession of equatorial positions between
// epochs (IAU 1976 precession angles).

// |a| + |b| / 60 + |c| / 3600, negative when any of the three is below 0.
double ten(double a, double b, double c);

// The precession matrix r[i][j] (row-major) from epoch `from` to epoch `to`
// (years); the identity for equal epochs.
void precession_matrix(double from, double to, double r[3][3]);

// ra and dec in degrees on entry; on return the precessed position in
// radians (ra in [0, 2 pi)), and "Precessed coords are: %s\n" printed
// (or "precess: The precessed position is not finite" when it is not).
void precess_coords(double &ra, double &dec, double from, double to);

// Writes "RA = %2ih %2im %5.2fs, DEC = %c%2id %2i' %4.1f\"" for ra and dec in
// radians into buffer (at least 128 characters) and returns it. The fields
// are truncated, never carried (59.996 s prints as 60.00).
char *radec_text(double ra, double dec, char *buffer);

// Right ascension in hours, minutes, seconds and declination in degrees,
// minutes, seconds (each by the sexagesimal rule), precessed from one epoch
// to another and printed. A value that is not finite is refused
// ("precess: Argument <k> is not a finite number") and false returned.
bool precess(double raH, double raM, double raS, double decD, double decM, double decS,
             double fromEpoch, double toEpoch);
