#pragma once
// <windows.h> for the Win32 adapters. The seam interfaces have methods named like Win32 macros
// (CopyFile, DeleteFile, CreateMutex); with the macros left in place those methods would be renamed
// to their W forms in every file that sees both, so the macros are dropped and the W functions
// are called by their full names.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#undef CopyFile
#undef DeleteFile
#undef CreateMutex
