#ifndef QUORXML_QUORXML_H_
#define QUORXML_QUORXML_H_

// Everything a client of the class library uses.
#include "quorxml/describe.h"
#include "quorxml/element.h"
#include "quorxml/enumerate.h"
#include "quorxml/factory.h"
#include "quorxml/interfaces.h"
#include "quorxml/memory.h"
#include "quorxml/persist.h"
#include "quorxml/result.h"
#include "quorxml/values.h"
#include "quorxml/version.h"

#endif  // QUORXML_QUORXML_H_
