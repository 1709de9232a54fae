// The front end's commands.
#pragma once

#include <string>
#include <vector>

namespace q7310::app {

int runDemo(const std::vector<std::string>& args);
int runPrint(const std::vector<std::string>& args);
int runStatus(const std::vector<std::string>& args);
int runMonitor(const std::vector<std::string>& args);
// The printer I/O library's tools (printer_tools.cpp).
int runPrinters(const std::vector<std::string>& args);
int runQuery(const std::vector<std::string>& args);
int runControl(const std::vector<std::string>& args);

}  // namespace q7310::app
