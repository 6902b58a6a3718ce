/*
 * Defines the single mode variable that the lists share.
 */
#include "ui/widgets/ResolutionMode.h"

int currentResolutionMode = -1;
