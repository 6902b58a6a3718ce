#pragma once

/** Lets the one who started a plug-in scan stop it: the scanner polls it while it waits for a child.

    The plug-in browser answers from its cancelled flag, which the message thread sets while the scan
    runs on a worker thread, so an implementation reads an atomic.
*/
class ScanControl
{
public:
    virtual ~ScanControl() = default;

    /** True when the scan is to stop. Called on the scanning thread, every few milliseconds. */
    virtual bool shouldCancel() = 0;
};
