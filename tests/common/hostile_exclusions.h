#pragma once
// The built-ins that the hostile-argument sweep and the language fuzz target
// leave out, each with the reason: they run programs, change the working
// directory, read or write files, open PGPLOT devices, windows or the ds9
// link, or wait for input. Every other registered function and procedure is
// called.
#include <cstring>

struct hostileExclusion {
    const char *name;
    bool function; // false: the procedure of that name
    const char *reason;
};

inline const hostileExclusion hostileExclusions[] = {
    // Programs, the working directory, scripts.
    {"exec", false, "runs a shell command"},
    {"cd", false, "changes the working directory"},
    {"run", false, "runs a script file"},
    {"compile", false, "runs the C++ compiler"},
    // Files written or read, directories listed.
    {"writefits", false, "writes a file"},
    {"export", false, "writes a file"},
    {"writebmp", false, "writes a file"},
    {"cubemerge", false, "writes a file"},
    {"sbfsav", false, "writes the picture buffer to a file"},
    {"dir", false, "lists a directory"},
    {"dir", true, "lists a directory"},
    {"readfits", true, "reads a file"},
    {"readfitsextension", true, "reads a file"},
    {"readfitsall", true, "reads a file"},
    {"readfitsbintable", true, "reads a file"},
    {"listfitsextensions", true, "reads a file"},
    {"listtablecolumns", true, "reads a file"},
    {"import", true, "reads a file"},
    {"findfile", true, "searches the file system"},
    {"fileexists", true, "looks at the file system"},
    {"filesize", true, "looks at the file system"},
    // PGPLOT devices and the plotting procedures that open one.
    {"pgbeg", false, "opens a device"},
    {"pgbegin", false, "opens a device"},
    {"pgopen", false, "opens a device"},
    {"pgbeg", true, "opens a device"},
    {"pgbegin", true, "opens a device"},
    {"pgopen", true, "opens a device"},
    {"plot", false, "opens a device"},
    {"contour", false, "opens a device"},
    {"display", false, "opens a device"},
    {"shade", false, "opens a device"},
    {"surface", false, "opens a device"},
    {"radialplot", false, "opens a device"},
    {"spec3d", false, "opens a device"},
    {"ssaplot", false, "opens a device"},
    // Windows of the viewer and the ds9 link.
    {"view", false, "shows a buffer in a window"},
    {"newbuffer", false, "opens a buffer window"},
    {"sao", false, "talks to ds9"},
    {"saomarkpoint", false, "talks to ds9"},
    {"saoclear", false, "talks to ds9"},
    {"saomarklabel", false, "talks to ds9"},
    {"saomark", true, "talks to ds9 and waits for a click"},
    {"markpos", true, "waits for a click in ds9"},
    // Input.
    {"pgcurs", false, "waits for the cursor"},
    {"pgcurse", false, "waits for the cursor"},
    {"pgband", false, "waits for the cursor"},
    {"pglcur", false, "waits for the cursor"},
    {"pgncur", false, "waits for the cursor"},
    {"pgncurse", false, "waits for the cursor"},
    {"pgolin", false, "waits for the cursor"},
    {"pgcurs", true, "waits for the cursor"},
    {"pgcurse", true, "waits for the cursor"},
    {"pgband", true, "waits for the cursor"},
    {"imexa", false, "waits for clicks"},
    {"read", false, "waits for input lines"},
    {"userDialog", false, "waits for a dialog"},
    {"sleep", false, "waits"},
};

inline const hostileExclusion *findHostileExclusion(bool function, const char *name) {
    for (const hostileExclusion &e : hostileExclusions)
        if (e.function == function && std::strcmp(e.name, name) == 0) return &e;
    return nullptr;
}

inline bool isHostileCallExcluded(bool function, const char *name) {
    return findHostileExclusion(function, name) != nullptr;
}
