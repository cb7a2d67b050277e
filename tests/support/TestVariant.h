#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace joyra::test {

// CTest runs some test programs more than once, each run told by its environment what differs (tests/CMakeLists.txt,
// joyra_add_test_variant): one program, compiled once, rather than one compiled per variant.

// True in the run that waits out the product's real time limits (the "slow" label): JOYRA_REAL_LIMITS=1.
inline bool realLimits()
{
    return qEnvironmentVariableIntValue("JOYRA_REAL_LIMITS") == 1;
}

// The value of a variant's own switch, empty when the run does not set it.
inline QByteArray variant(const char* name)
{
    return qgetenv(name);
}

} // namespace joyra::test
