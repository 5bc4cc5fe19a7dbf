// The Linux backend's XML reader (libxml2), also used by the headless
// backend on Linux.
#pragma once

#include <memory>

#include "platform/XmlReader.h"

namespace platform::linuxos {

std::unique_ptr<XmlReaders> MakeXmlReaders();

}  // namespace platform::linuxos
