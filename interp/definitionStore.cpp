/*
 * Defines the one shared store that the header's extern declaration refers to.
 */
#include "definitionStore.h"

userDefinitionStore definitionStore;
