#pragma once

class KorvaneInterface;
class PatchParameterStore;
class ResourceArchive;

/** What a section panel works with: the patch parameters its controls bind to, the resources it draws
    from, and the controller for the rest (players, slots, MIDI outputs), which only the sections that
    drive those include. Made from the controller, so a section is built from either.
    @code
    MIDIPitchComponent pitch (mainComponent, controller);   // the controller's context
    @endcode */
struct SectionContext
{
    /** The controller's parts. Implicit on purpose: pages hold the controller and hand it on. */
    SectionContext (KorvaneInterface& controller); // NOLINT(google-explicit-constructor)

    PatchParameterStore& parameters;
    ResourceArchive* resources;
    KorvaneInterface& controller;
};
