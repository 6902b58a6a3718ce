#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** A program's arguments as the null-ended array of C strings that exec and posix_spawn take, kept alive
    as long as this object.
    @code
    ArgumentVector argv ({"jackd", "-d", "dummy"});
    posix_spawnp (&pid, argv.data()[0], &actions, nullptr, argv.data(), environ);
    @endcode */
class ArgumentVector
{
public:
    explicit ArgumentVector (const juce::StringArray& arguments)
    {
        for (const auto& argument : arguments)
            strings.push_back (argument.toStdString());
        for (auto& string : strings)
            pointers.push_back (string.data());
        pointers.push_back (nullptr);
    }

    /** The array, ended by a null pointer. */
    char** data() noexcept { return pointers.data(); }

private:
    std::vector<std::string> strings;
    std::vector<char*> pointers;
};
