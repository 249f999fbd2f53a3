#ifndef QUORXML_EXPORT_H_
#define QUORXML_EXPORT_H_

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

#endif  // QUORXML_EXPORT_H_
