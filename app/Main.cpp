#include "app/KorvaneApplication.h"

START_JUCE_APPLICATION (KorvaneApplication)
