#pragma once

#include <functional>

class TDataSource;

// Runs `visit` once for every record of the source's dataset, in its current order, with the dataset's fields
// reading that record. The cursor stays where it is, so nothing scrolls: no scroll events, no detail dataset
// reads again. Does nothing while the dataset is closed or being edited. `visit` answers false to stop early.
void ForEachRowInPlace(TDataSource *source, const std::function<bool()> &visit);
