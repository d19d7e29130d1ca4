/*
 * Gives the shared product title text its single definition.
 */
#include "screen/product_title.h"

ShortText ProductTitle;
