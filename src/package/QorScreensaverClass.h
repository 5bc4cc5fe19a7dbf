// The package subsystem in one include: the package reader, the working
// folders with their helpers, and the media lists.
#pragma once

#include "package/MediaLists.h"
#include "package/Package.h"
#include "package/WorkingFolders.h"
#include "package/ZipArchive.h"
