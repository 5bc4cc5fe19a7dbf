// The real event loop, HTTP client and XML reader of the system the tests
// are built for, for tests that talk to the loopback feed server.
#pragma once

#include <memory>

#include "platform/EventLoop.h"
#include "platform/HttpClient.h"
#include "platform/XmlReader.h"
#ifdef _WIN32
#include "platform/windows/WindowsServices.h"
namespace testsupport {
namespace nativefeeds = platform::windows;
}
#else
#include "platform/linux/GlibEventLoop.h"
#include "platform/linux/LinuxHttp.h"
#include "platform/linux/LinuxXml.h"
namespace testsupport {
namespace nativefeeds = platform::linuxos;
}
#endif
