// Everything a screen draws with: layers, lines, fills, polygons, images,
// text and the older drawing interface.
#pragma once

#include "graphics/ftf.h"
#include "graphics/gfx_fill.h"
#include "graphics/gfx_image.h"
#include "graphics/gfx_legacy.h"
#include "graphics/gfx_line.h"
#include "graphics/gfx_polygon.h"
#include "graphics/layers.h"
#include "graphics/text.h"
