// Looking at a saver file the way the engine does when it runs as that
// file: the program path points at the saver, the working folder is a
// private scratch folder that is removed afterwards.
#pragma once

#include <string>
#include <vector>

namespace saverkit {

class SaverSession {
 public:
  // Prepares the working folders and runs the engine's package reader on
  // `saverPath`. Throws std::runtime_error when the file does not exist.
  explicit SaverSession(const std::string& saverPath);
  ~SaverSession();
  SaverSession(const SaverSession&) = delete;
  SaverSession& operator=(const SaverSession&) = delete;

 private:
  std::string scratch_;
};

// Every item of the data file's [zippos] (keys of the "_1" values, in file
// order).
struct PackagedItem {
  std::string key;
  long long start = 0;
  long long end = 0;
  bool raw = false;
};
std::vector<PackagedItem> PackagedItems();

}  // namespace saverkit
