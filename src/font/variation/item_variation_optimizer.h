// The batch way of filling an item variation store: entries collected with
// TItemVariationStore::CollectVariation are grouped by their regions, their
// columns ordered so that the 16-bit ones come first, placed in subtables
// whose 8-bit columns they keep, and subtables merged where that saves bytes
// (TItemVariationStore::ProcessCollectedEntries).
#pragma once

#include "font/variation/item_variation_store.h"
