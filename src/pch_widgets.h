// Precompiled header of the layers that draw, the program and the tests: the
// widget-free one and the widget base class.
#pragma once

#include "pch.h"

#include <QtWidgets/QWidget>
