#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace korvane::test
{

/** Sets or removes environment variables for its lifetime, and puts back what was there before.

    @code
    ScopedEnvironment environment;
    environment.set ("HOME", home.getFullPathName().toStdString());
    environment.unset ("XDG_CONFIG_HOME");
    @endcode
*/
class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;

    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : previous)
            if (value)
                ::setenv (name.c_str(), value->c_str(), 1);
            else
                ::unsetenv (name.c_str());
    }

    void set (const std::string& name, const std::string& value)
    {
        remember (name);
        ::setenv (name.c_str(), value.c_str(), 1);
    }

    void unset (const std::string& name)
    {
        remember (name);
        ::unsetenv (name.c_str());
    }

    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

private:
    void remember (const std::string& name)
    {
        if (previous.count (name) != 0)
            return;
        const char* value = std::getenv (name.c_str());
        previous[name] = value != nullptr ? std::optional<std::string> (value) : std::nullopt;
    }

    std::map<std::string, std::optional<std::string>> previous;
};

} // namespace korvane::test
