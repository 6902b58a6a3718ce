/*
 * Defines the actor's defaulted destructor here, outside the class's header.
 */
#include "engine/CadenzorActor.h"

CadenzorActor::~CadenzorActor() = default;
