#!/usr/bin/env python3
"""Checks that the production folders include only the layers below them.

Every `#include "<folder>/..."` of every source under recognition/, engine/, ui/, app/ and pages/ is an
edge from the including layer to <folder>; each edge must stand in ALLOWED. JUCE module headers are
checked too: recognition sees juce_core alone, and the engine sees no GUI module except through the
hosted plug-in's editor window. Folders that do not exist yet are skipped.

    check_layers.py [--root DIR]   checks the tree (the repository by default); exit 1 on a violation
    check_layers.py --self-test    checks the checker against small trees of its own
"""

import argparse
import os
import re
import sys
import tempfile

# The layers, each with the folders of ours it may include besides its own. tools/, tests/ and bench/
# may include anything and are not checked; the test helpers ("support/") and the benchmark helpers
# ("bench/") belong to them alone.
ALLOWED = {
    "recognition": set(),
    "engine": {"recognition"},
    "ui": {"engine", "recognition"},
    "app": {"ui", "engine", "recognition"},
    "pages": {"app", "ui", "engine", "recognition"},
}
OUR_FOLDERS = set(ALLOWED) | {"tools", "tests", "bench", "support"}

# JUCE modules per layer: a set of the only modules allowed, or a pattern of modules refused.
JUCE_ONLY = {"recognition": {"juce_core"}}
JUCE_REFUSED = {"engine": re.compile(r"^juce_(gui_\w+|audio_utils)$")}

# The one seam through which the engine reaches the GUI: the hosted plug-in's editor window.
JUCE_SEAMS = {"engine/plugins/PluginEditorWindow.h", "engine/plugins/PluginEditorWindow.cpp"}
# The program's entry point sits in app/ but belongs to the executable, which links every layer: it sets
# the hooks through which the application reaches the pages.
EXECUTABLE_SOURCES = {"app/shell/Main.cpp"}
# Folders inside a layer that may not include a sibling folder: the controller is the application's
# model and knows nothing of its shell (the application object, the window, the command-line run). The
# players host MIDI Machines, so the scripting below them never reaches back into the players.
REFUSED_SIBLINGS = {"app/controller": {"app/shell"}, "engine/plugins/scripting": {"engine/player"}}
# Exceptions to the table above (none: everything of the GUI goes through the seam).
JUCE_EXCEPTIONS = set()

SOURCE_EXTENSIONS = (".h", ".hpp", ".cpp", ".cc", ".c", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def sources(root, layer):
    folder = os.path.join(root, layer)
    for directory, subdirectories, files in os.walk(folder):
        subdirectories.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_EXTENSIONS):
                path = os.path.join(directory, name)
                yield path, os.path.relpath(path, root).replace(os.sep, "/")


def check_include(layer, relative, delimiter, target, used_exceptions):
    """The violation an include line makes, or None."""
    first = target.split("/", 1)[0]
    if delimiter == '"' and ".." in target.split("/"):
        return 'relative include "%s": write includes from the repository root' % target
    if delimiter == '"' and "/" in target and first in OUR_FOLDERS:
        if relative in EXECUTABLE_SOURCES and first in ALLOWED:
            return None
        if first != layer and first not in ALLOWED[layer]:
            return "%s -> %s is not an allowed edge" % (layer, first)
        for folder, refused in REFUSED_SIBLINGS.items():
            if relative.startswith(folder + "/"):
                for sibling in refused:
                    if target.startswith(sibling + "/"):
                        return "%s -> %s is not an allowed edge" % (folder, sibling)
        return None
    if first.startswith("juce_") and "/" in target:
        if relative in JUCE_SEAMS:
            return None
        if (relative, first) in JUCE_EXCEPTIONS:
            used_exceptions.add((relative, first))
            return None
        only = JUCE_ONLY.get(layer)
        refused = JUCE_REFUSED.get(layer)
        if (only is not None and first not in only) or (refused is not None and refused.match(first)):
            return "%s -> %s is not an allowed JUCE module" % (layer, first)
    return None


def check(root, used_exceptions=None):
    """All violations under root as "file:line: message" texts; the exceptions that were needed are
    added to used_exceptions."""
    used_exceptions = set() if used_exceptions is None else used_exceptions
    violations = []
    for layer in ALLOWED:
        for path, relative in sources(root, layer):
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if match:
                        problem = check_include(layer, relative, match.group(1), match.group(2), used_exceptions)
                        if problem:
                            violations.append("%s:%d: %s (%s)" % (relative, number, problem, line.strip()))
    return violations


def self_test():
    """Feeds the checker trees with known faults and checks what it reports."""
    cases = [
        # (file, line of it, expected message or None when the line is allowed)
        ("engine/core/A.cpp", '#include "recognition/fft/Fft.h"', None),
        ("engine/core/A.cpp", '#include "engine/core/B.h"', None),
        ("engine/core/A.cpp", '#include "ui/widgets/Knob.h"', "engine/core/A.cpp:1: engine -> ui is not an allowed edge"),
        ("recognition/fft/A.h", '  #  include "engine/core/B.h"', "recognition/fft/A.h:1: recognition -> engine"),
        ("ui/A.cpp", '#include "pages/P.h"', "ui/A.cpp:1: ui -> pages"),
        ("app/A.cpp", '#include "pages/P.h"', "app/A.cpp:1: app -> pages"),
        ("pages/views/A.cpp", '#include "app/Controller.h"', None),
        ("app/shell/Main.cpp", '#include "pages/plugins/P.h"', None),
        ("app/shell/Main.cpp", '#include "support/AllocationCounter.h"', "app/shell/Main.cpp:1: app -> support"),
        ("app/shell/Window.cpp", '#include "app/controller/Controller.h"', None),
        ("app/controller/Controller.cpp", '#include "app/shell/Window.h"', "app/controller -> app/shell"),
        ("app/controller/Controller.cpp", '#include "app/controller/Parts.h"', None),
        ("engine/A.cpp", '#include "support/AllocationCounter.h"', "engine/A.cpp:1: engine -> support"),
        ("pages/A.cpp", '#include "bench/support/Interleave.h"', "pages/A.cpp:1: pages -> bench"),
        ("engine/A.cpp", '#include "../recognition/X.h"', "engine/A.cpp:1: relative include"),
        ("engine/A.cpp", '#include "BinaryData.h"', None),
        ("engine/A.cpp", "#include <juce_events/juce_events.h>", None),
        ("engine/A.cpp", "#include <juce_gui_basics/juce_gui_basics.h>", "engine/A.cpp:1: engine -> juce_gui_basics"),
        ("engine/A.h", "#include <juce_audio_utils/juce_audio_utils.h>", "engine/A.h:1: engine -> juce_audio_utils"),
        ("engine/plugins/PluginEditorWindow.cpp", "#include <juce_gui_extra/juce_gui_extra.h>", None),
        ("engine/plugins/Other.cpp", "#include <juce_gui_extra/juce_gui_extra.h>", "engine -> juce_gui_extra"),
        ("recognition/A.cpp", "#include <juce_core/juce_core.h>", None),
        ("recognition/A.cpp", "#include <juce_dsp/juce_dsp.h>", "recognition/A.cpp:1: recognition -> juce_dsp"),
        ("ui/A.cpp", "#include <juce_gui_basics/juce_gui_basics.h>", None),
        ("engine/A.cpp", '// #include "ui/Knob.h" in a comment', None),
        ("engine/notes.txt", '#include "ui/Knob.h"', None),
    ]
    failures = []
    for file, line, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            path = os.path.join(root, file)
            os.makedirs(os.path.dirname(path))
            with open(path, "w", encoding="utf-8") as f:
                f.write(line + "\n")
            found = check(root)
        if expected is None and found:
            failures.append("%s: %r was refused: %s" % (file, line, found))
        elif expected is not None and (len(found) != 1 or expected not in found[0]):
            failures.append("%s: %r gave %s, expected one report containing %r" % (file, line, found, expected))

    with tempfile.TemporaryDirectory() as root:
        if check(root):
            failures.append("an empty tree (no layer folder yet) was refused")

    for failure in failures:
        print("self-test: " + failure, file=sys.stderr)
    print("self-test: %d cases, %d failed" % (len(cases) + 1, len(failures)))
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--self-test", action="store_true")
    arguments = parser.parse_args()
    if arguments.self_test:
        return self_test()

    root = os.path.abspath(arguments.root)
    used_exceptions = set()
    violations = check(root, used_exceptions)
    for file, module in sorted(JUCE_EXCEPTIONS - used_exceptions):
        print("note: %s no longer includes %s: remove its exception" % (file, module))
    for violation in violations:
        print(violation, file=sys.stderr)
    if violations:
        print("%d include(s) cross a layer the table does not allow" % len(violations), file=sys.stderr)
        return 1
    print("layers: every include is allowed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
