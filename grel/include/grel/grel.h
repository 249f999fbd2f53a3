#ifndef GREL_GREL_H_
#define GREL_GREL_H_

// The result, formatting, BSTR and error-information types of grel.
#include "grel/bstr.h"
#include "grel/checks.h"
#include "grel/error_info.h"
#include "grel/format.h"
#include "grel/ladder.h"
#include "grel/result.h"

#endif  // GREL_GREL_H_
