#pragma once
#include "library/table.h"
