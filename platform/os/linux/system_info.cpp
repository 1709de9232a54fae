#include "platform/os/system_info.h"

#include <unistd.h>

#include <cctype>

namespace q7310::os {

std::string computerName() {
  char host[256] = {};
  std::string name;
  if (::gethostname(host, sizeof host - 1) == 0) name = host;
  // The network name is the host's first label, upper case, cut to 15.
  name = name.substr(0, name.find('.'));
  if (name.size() > 15) name.resize(15);
  for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return name.empty() ? "LOCALHOST" : name;
}

}  // namespace q7310::os
