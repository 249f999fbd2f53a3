#ifndef GREL_INPROC_H_
#define GREL_INPROC_H_

// The object base, class objects, object counting and registration of
// GrelInProc.
#include "grel/delegated_unknown.h"
#include "grel/factory_data.h"
#include "grel/interface_table.h"
#include "grel/object.h"
#include "grel/unknown.h"

#endif  // GREL_INPROC_H_
