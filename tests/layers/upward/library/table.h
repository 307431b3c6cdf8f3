#pragma once
#include "base/seam.h"
#include "app/window.h"
