/*
 * Anchors the actor interface's virtual destructor in one translation unit.
 */
#include "engine/core/CadenzorActor.h"

CadenzorActor::~CadenzorActor() = default;
