// Parameter maps of the gateway client and the launcher: GWHash tables from a
// name (case matters) to a heap copy of a value text. The table's values are
// owned by whoever fills it through these functions and freed by them.
#ifndef LAUNCHING_PARAMMAP_H_
#define LAUNCHING_PARAMMAP_H_

class GWHash;

// Stores a heap copy of `value` (null counts as empty) under `name`, freeing
// the value it replaces. A null name stores nothing.
void PutParamValue(GWHash* map, const char* name, const char* value);
// The value stored under `name`, or null.
const char* FindParamValue(const GWHash* map, const char* name);
// Removes `name` and frees its value; an absent name is ignored.
void RemoveParamValue(GWHash* map, const char* name);
// Removes every entry and frees every value.
void ClearParamValues(GWHash* map);

#endif  // LAUNCHING_PARAMMAP_H_
