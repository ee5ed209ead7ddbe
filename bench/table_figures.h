#pragma once
// The figures of the two tables: recall and store in the URL table, the
// session check and refresh in the user table, and their growth with the
// table's size, each beside its floor (bench/floors.h) and each measured
// in every data directory the run has: where the database keeps its files
// (each rewrite pays for its file syncs) and on a memory file system (where
// a sync costs nothing, so that the work of both sides shows).

#include <string>
#include <vector>

class CLittleBigDataBase;

namespace bench {

struct DataPlace {
  // Appended to the figure's name: "" or ", memfs".
  std::string label;
  // A database whose files are in this place.
  CLittleBigDataBase* db = nullptr;
  // The most the ratio to the floor may be.
  double goal = 0;
};

void UrlFigures(const std::vector<DataPlace>& places);
void SessionFigures(const std::vector<DataPlace>& places);
void GrowthFigures(const std::vector<DataPlace>& places);

}  // namespace bench
