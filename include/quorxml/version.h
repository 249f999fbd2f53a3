#ifndef QUORXML_VERSION_H_
#define QUORXML_VERSION_H_

// The release of QuorXML these headers belong to. The build reads its
// version from here, so the CMake package, quorxml.pc and the version
// records of the Windows DLLs carry the same numbers. Plain definitions
// only: the resource compiler reads this file too.
#define QUORXML_VERSION_MAJOR 2
#define QUORXML_VERSION_MINOR 0
#define QUORXML_VERSION_PATCH 0
#define QUORXML_VERSION_STRING "2.0.0"
// MAJOR * 10000 + MINOR * 100 + PATCH, for comparisons in #if.
#define QUORXML_VERSION 20000

#endif  // QUORXML_VERSION_H_
