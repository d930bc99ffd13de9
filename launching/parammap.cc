/*
 * Stores, finds and removes parameter values in a GWHash, where each stored value is a strdup copy
 * that these functions free again.
 */
#include "launching/parammap.h"

#include <cstdlib>
#include <cstring>

#include "support/check.h"
#include "support/hash.h"

void PutParamValue(GWHash* map, const char* name, const char* value) {
  if (!name) return;
  char* copy = strdup(value ? value : "");
  GW_CHECK(copy != nullptr);
  free(map->put(name, copy));
}

const char* FindParamValue(const GWHash* map, const char* name) {
  return static_cast<const char*>(map->get(name));
}

void RemoveParamValue(GWHash* map, const char* name) {
  // The value is freed before the entry is removed, because afterwards it can no longer be
  // reached. For an absent name get gives null, and free(null) does nothing.
  free(map->get(name));
  map->remove(name);
}

void ClearParamValues(GWHash* map) {
  for (GWHashNode* node = map->first(); node; node = map->next(node)) free(GWHash::value(node));
  map->clear();
}
