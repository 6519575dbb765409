#pragma once

#include "Exception.h"

#include <QString>
#include <functional>

// The text of the error an action raises, empty when it raises none.
inline QString ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}
