// Where the process looks for DLLs. A launcher that runs as administrator
// would otherwise load a planted winhttp.dll from its own folder, which
// ordinary rights may write.
#pragma once

// Limits every later DLL load without a path to System32: call first thing.
// The executable's imports outside the system's known DLLs are delay-loaded
// (MinGW) or loaded with the same limit (MSVC's /DEPENDENTLOADFLAG), so
// they too come from System32 only.
void restrictDllSearch();
