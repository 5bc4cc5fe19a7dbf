// A fresh headless platform and package state per test, with helpers that
// write files into the sandbox and build packaged saver files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "package/PackageWriter.h"
#include "package/Package.h"
#include "package/WorkingFolders.h"
#include "platform/Paths.h"
#include "platform/Service.h"
#include "platform/headless/HeadlessFoundation.h"
#include "platform/headless/HeadlessPlatform.h"
#include "util/Files.h"

class SaverFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::headless::Install();
    package::ResetSaverState();
    root_ = dynamic_cast<platform::headless::SandboxPaths&>(Paths()).Root();
  }
  void TearDown() override { package::ResetSaverState(); }

  static platform::Paths& Paths() { return platform::Service<platform::Paths>::Get(); }
  const std::string& Root() const { return root_; }
  // A path below the sandbox root, written with "/" in tests and given back
  // with the platform's delimiters.
  std::string At(const std::string& relative) const { return root_ + util::NativePath(relative); }

  // Writes a file below the sandbox root (folders created) and returns its path.
  std::string Write(const std::string& relative, const std::string& bytes) {
    std::string path = At(relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    EXPECT_TRUE(util::WriteFileBytes(path, bytes));
    return path;
  }
  static std::string Read(const std::string& path) {
    std::string bytes;
    util::ReadFileBytes(path, bytes);
    return bytes;
  }

  struct Item {
    std::string name;
    std::string bytes;
    bool raw = true;
  };
  // Builds a packaged saver at `relative` from an engine image of `engineSize`
  // bytes, the data file text and the items; returns its path.
  std::string MakeSaver(const std::string& relative, const std::string& dataName, const std::string& dataText,
                        const std::vector<Item>& items, size_t engineSize = 4096) {
    std::string engine = Write("src/engine.bin", std::string(engineSize, 'E'));
    std::string data = Write("src/" + dataName, dataText);
    std::vector<package::PackageSource> sources;
    for (const Item& item : items) sources.push_back({Write("src/items/" + item.name, item.bytes), item.raw});
    std::string out = At(relative);
    std::filesystem::create_directories(std::filesystem::path(out).parent_path());
    package::WritePackage(engine, data, sources, out);
    return out;
  }

  // Points the program at `path` and runs the start of a run: working
  // folders, then the package reader.
  void StartAs(const std::string& path) {
    Paths().SetProgramPath(path);
    package::PrepareWorkingFolders();
    package::OpenPackage();
  }

 private:
  std::string root_;
};
