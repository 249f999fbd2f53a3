#ifndef QUORXML_EXPORT_H_
#define QUORXML_EXPORT_H_

// The headers use C++17 (std::optional, std::string_view, if constexpr).
// Compilers whose default is older (clang 14 defaults to C++14) say so here
// rather than in a page of errors further down. MSVC reports __cplusplus
// only with /Zc:__cplusplus, so _MSVC_LANG is asked as well.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#  error "QuorXML's headers need C++17 or later: compile with -std=c++17 (or newer)"
#endif

// QUORXML_API marks the classes that the class library exports. Everything
// else in the library is hidden, so that clients see only these classes.
#if defined(_WIN32)
#  if defined(QUORXML_BUILDING_LIBRARY)
#    define QUORXML_API __declspec(dllexport)
#  else
#    define QUORXML_API __declspec(dllimport)
#  endif
#else
#  define QUORXML_API __attribute__((visibility("default")))
#endif

// QUORXML_LOCAL keeps a member of an exported class inside the library:
// private helpers that no inline code of the headers calls. The DLLs
// export every member of an exported class, so it marks nothing there.
#if defined(_WIN32)
#  define QUORXML_LOCAL
#else
#  define QUORXML_LOCAL __attribute__((visibility("hidden")))
#endif

#endif  // QUORXML_EXPORT_H_
