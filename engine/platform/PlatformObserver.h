#pragma once

/** An observer of the platform object. The platform never sends these notifications in this program;
    the engine and the controller register as observers. */
class PlatformObserver
{
public:
    virtual ~PlatformObserver() = default;

    virtual void platformEvent2() {}
    virtual void platformEvent3() {}
    virtual void platformEvent4 (bool) {}
};
