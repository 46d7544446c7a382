/*
 * Gives callers davaveRevisionText as it stands, without building or copying text.
 */
#include "interpreterRevision.h"

#include "interpreterMain.h"

const char *interpreterRevision() { return davaveRevisionText; }
