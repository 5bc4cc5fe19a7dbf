// The Linux backend's HTTP client (libcurl).
#pragma once

#include <memory>

#include "platform/HttpClient.h"

namespace platform::linuxos {

std::unique_ptr<HttpClient> MakeHttpClient();

}  // namespace platform::linuxos
