#pragma once

#include <QString>

namespace joyra::test {

// Paths of the source and build trees that tests and tools need (the sample zones, the built application, the
// translation file). They are read at run time from the file the build writes (joyra-build-paths.ini at the top of
// the build folder), never compiled in: a compiled-in path would differ between two clones and defeat the compiler
// cache, and would tie a binary to the folder it was built in.
//
// The file is the one JOYRA_BUILD_PATHS names (CTest sets it), else the first found walking up from the program's
// folder, so a test started by hand from the build tree finds it too. An unknown key or a missing file aborts with a
// message that says which: a test cannot go on without the file it was meant to read.
QString buildPath(const char* key);

// The sample zones of the zone simulator (tools/zonesim/sample-zones.json).
inline QString sampleFixturePath()
{
    return buildPath("sampleFixture");
}

} // namespace joyra::test
