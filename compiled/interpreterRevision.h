#pragma once
// The interpreter's revision text, "Rev. 1118 " (with the trailing blank),
// as the banner, the version built-in and the About dialog show it.
const char *interpreterRevision();
