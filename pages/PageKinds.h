#pragma once

#include <memory>

class KorvaneInterface;
class KVComponent;
class MainComponent;

/** One mode kind of the main window (a ModeKinds value), with every fact about it: the name it is
    logged by, its tab's tooltip, whether it has a tab, and the page it shows.

    A new kind of page is one row of PageKinds; the main component and the program's page factory read
    it from there. */
struct PageKind
{
    int kind;
    const char* name;    ///< as logged: "Show Advanced Mode"
    const char* tooltip; ///< of its tab; "" for kinds without one
    bool hasTab;
    /** Makes the page the kind shows; null for kinds with no page of their own. */
    std::unique_ptr<KVComponent> (*makePage) (MainComponent& main, KorvaneInterface& controller);
};

/** The table of the main window's mode kinds, one row per kind in kind order. */
struct PageKinds
{
    /** The row of kind; a row named "" with no tab and no page for a kind outside the table. */
    static const PageKind& find (int kind) noexcept;
};
