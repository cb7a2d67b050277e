#pragma once

#include "support/BuildPaths.h"
#include "ui/DevicePictures.h"

namespace joyra::test {

// A program run from the build tree (a benchmark, the screenshot tool) has no pictures beside it and none installed:
// it shows the source tree's, as the application shows its own, unless JOYRA_DEVICE_PICTURES names a folder.
inline void useSourcePictures()
{
    if (devicePictureFolder().isEmpty())
        setDevicePictureFolder(buildPath("pictures"));
}

} // namespace joyra::test
