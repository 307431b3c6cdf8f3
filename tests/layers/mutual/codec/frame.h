#pragma once
#include "library/record.h"
