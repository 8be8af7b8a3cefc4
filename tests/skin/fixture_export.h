#pragma once
// How a stand-in SkinH_EL.dll exports its functions, on each platform.
#ifdef _WIN32
#define TP_FIXTURE_EXPORT __declspec(dllexport)
#else
#define TP_FIXTURE_EXPORT __attribute__((visibility("default")))
#endif
