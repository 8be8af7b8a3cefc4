// A loadable SkinH_EL.dll that lacks the export SkinH_AttachRes.
#include "tests/skin/fixture_export.h"

extern "C" TP_FIXTURE_EXPORT int SkinH_AttachResource(const void*, int)
{
    return 0;
}
