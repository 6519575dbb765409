#pragma once

#include <cctype>
#include <string>

// A test name for a case of a parameterised test, from the case's own
// words: what is not a letter or digit becomes an underscore.
inline std::string CaseName(const char* words)
{
    std::string name;
    for (const char* c = words; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}
